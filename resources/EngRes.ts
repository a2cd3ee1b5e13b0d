<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="2463">
        <source>OK</source>
        <extracomment>OK button of the password dialog</extracomment>
        <translation>OK</translation>
    </message>
    <message id="2464">
        <source>Cancel</source>
        <extracomment>Cancel button of the password dialog</extracomment>
        <translation>Cancel</translation>
    </message>
    <message id="2465">
        <source>Tovek</source>
        <extracomment>Caption of every message box (at most 14 characters)</extracomment>
        <translation>Tovek</translation>
    </message>
    <message id="2500">
        <source>Three wrong passwords end the program.</source>
        <extracomment>Second half of the password hint</extracomment>
        <translation>Three wrong passwords end the program.</translation>
    </message>
    <message id="2611">
        <source>USB disk </source>
        <extracomment>Prefix of every disk-list entry (must hold no colon)</extracomment>
        <translation>USB disk </translation>
    </message>
    <message id="2612">
        <source>Free space</source>
        <extracomment>Status bar: label of the free-space pane</extracomment>
        <translation>Free space</translation>
    </message>
    <message id="2613">
        <source>A file or folder of that name already exists. Please choose another name.</source>
        <extracomment>A file or folder of that name already exists</extracomment>
        <translation>A file or folder of that name already exists. Please choose another name.</translation>
    </message>
    <message id="2614">
        <source>The activity log cannot be started. The program will close.</source>
        <extracomment>The activity log cannot start</extracomment>
        <translation>The activity log cannot be started. The program will close.</translation>
    </message>
    <message id="10401">
        <source>Cancel</source>
        <extracomment>Cancel button of the local file picker</extracomment>
        <translation>Cancel</translation>
    </message>
    <message id="10801">
        <source>Copyright (C) 2026 the Tovek developers</source>
        <extracomment>About box: second text line</extracomment>
        <translation>Copyright (C) 2026 the Tovek developers</translation>
    </message>
    <message id="12001">
        <source>OK</source>
        <extracomment>OK button</extracomment>
        <translation>OK</translation>
    </message>
    <message id="12101">
        <source>Cancel</source>
        <extracomment>Cancel button</extracomment>
        <translation>Cancel</translation>
    </message>
    <message id="19201">
        <source>Save To</source>
        <extracomment>Save-to dialog caption</extracomment>
        <translation>Save To</translation>
    </message>
    <message id="26501">
        <source>Contact</source>
        <extracomment>About box and main window: contact link label (opens the contact text)</extracomment>
        <translation>Contact</translation>
    </message>
    <message id="26601">
        <source>About Tovek</source>
        <extracomment>About box caption</extracomment>
        <translation>About Tovek</translation>
    </message>
    <message id="27001">
        <source>Reading the private area</source>
        <extracomment>Busy text: building the store view</extracomment>
        <translation>Reading the private area</translation>
    </message>
    <message id="27101">
        <source>Clearing the local mirror</source>
        <extracomment>Busy text: removing the old local mirror</extracomment>
        <translation>Clearing the local mirror</translation>
    </message>
    <message id="27201">
        <source>Exporting the whole private area</source>
        <extracomment>Busy text: the whole store is copied</extracomment>
        <translation>Exporting the whole private area</translation>
    </message>
    <message id="27701">
        <source>Name:</source>
        <extracomment>Folder-name dialog: label</extracomment>
        <translation>Name:</translation>
    </message>
    <message id="27801">
        <source>New Folder</source>
        <extracomment>New folder button; folder-name dialog caption</extracomment>
        <translation>New Folder</translation>
    </message>
    <message id="27901">
        <source>Please enter a name.</source>
        <extracomment>Folder-name dialog: empty name</extracomment>
        <translation>Please enter a name.</translation>
    </message>
    <message id="28101">
        <source>Drive:</source>
        <extracomment>Save-to dialog: drive label</extracomment>
        <translation>Drive:</translation>
    </message>
    <message id="28201">
        <source>Folders</source>
        <extracomment>Save-to dialog: group box around the list</extracomment>
        <translation>Folders</translation>
    </message>
    <message id="28301">
        <source>Save to:</source>
        <extracomment>Save-to dialog: destination label</extracomment>
        <translation>Save to:</translation>
    </message>
    <message id="28401">
        <source>Files:</source>
        <extracomment>Save-to dialog: names label</extracomment>
        <translation>Files:</translation>
    </message>
    <message id="28501">
        <source>Show:</source>
        <extracomment>Save-to dialog: view mode label</extracomment>
        <translation>Show:</translation>
    </message>
    <message id="28601">
        <source>Folders and files</source>
        <extracomment>Save-to dialog: view mode item 0 (folders and files)</extracomment>
        <translation>Folders and files</translation>
    </message>
    <message id="28701">
        <source>Folders only</source>
        <extracomment>Save-to dialog: view mode item 1 (folders only)</extracomment>
        <translation>Folders only</translation>
    </message>
    <message id="28801">
        <source>Files only</source>
        <extracomment>Save-to dialog: view mode item 2 (files only)</extracomment>
        <translation>Files only</translation>
    </message>
    <message id="28901">
        <source>The folder could not be created.</source>
        <extracomment>Save-to dialog: a new folder cannot be created</extracomment>
        <translation>The folder could not be created.</translation>
    </message>
    <message id="29001">
        <source>Select Disk</source>
        <extracomment>Drive dialog caption and list label</extracomment>
        <translation>Select Disk</translation>
    </message>
    <message id="29301">
        <source>Please select a disk first.</source>
        <extracomment>Drive dialog: OK with no disk selected</extracomment>
        <translation>Please select a disk first.</translation>
    </message>
    <message id="29302">
        <source>No Tovek disk was found.

Make a disk image and register it:
    tovek-cli mkdisk ~/tovek.img --size 256M
    echo ~/tovek.img &gt;&gt; ~/.config/tovek/disks
or start the program with: tovek --disk ~/tovek.img
or make a USB disk a Tovek disk: tovek-cli mkdisk /dev/sdX

A USB disk plugged in now appears here.</source>
        <extracomment>Drive dialog: shown instead of the list when no disk is found</extracomment>
        <translation>No Tovek disk was found.

Make a disk image and register it:
    tovek-cli mkdisk ~/tovek.img --size 256M
    echo ~/tovek.img &gt;&gt; ~/.config/tovek/disks
or start the program with: tovek --disk ~/tovek.img
or make a USB disk a Tovek disk: tovek-cli mkdisk /dev/sdX

A USB disk plugged in now appears here.</translation>
    </message>
    <message id="29501">
        <source>Exporting files, please wait</source>
        <extracomment>Busy window's first label; busy text while files are exported</extracomment>
        <translation>Exporting files, please wait</translation>
    </message>
    <message id="30801">
        <source>Tovek private area manager 0.1</source>
        <extracomment>About box: product line</extracomment>
        <translation>Tovek private area manager 0.1</translation>
    </message>
    <message id="30901">
        <source>Tovek private area manager</source>
        <extracomment>Tip of the notification-area icon</extracomment>
        <translation>Tovek private area manager</translation>
    </message>
    <message id="31001">
        <source>No selection</source>
        <extracomment>Status bar: panes 1 and 2 when no entry is selected</extracomment>
        <translation>No selection</translation>
    </message>
    <message id="31101">
        <source>This folder is not in the private area's directory.</source>
        <extracomment>A tree folder without a node</extracomment>
        <translation>This folder is not in the private area's directory.</translation>
    </message>
    <message id="31201">
        <source>Import files from the computer into the open folder?</source>
        <extracomment>Import: first question</extracomment>
        <translation>Import files from the computer into the open folder?</translation>
    </message>
    <message id="31301">
        <source>The import was cancelled.</source>
        <extracomment>Import: the first question was cancelled</extracomment>
        <translation>The import was cancelled.</translation>
    </message>
    <message id="31601">
        <source>The export has finished.</source>
        <extracomment>Export finished</extracomment>
        <translation>The export has finished.</translation>
    </message>
    <message id="31701">
        <source>The import has finished.</source>
        <extracomment>Import finished</extracomment>
        <translation>The import has finished.</translation>
    </message>
    <message id="31801">
        <source> all files</source>
        <extracomment>Appended to the drive name: names text of the whole-store export</extracomment>
        <translation> all files</translation>
    </message>
    <message id="31901">
        <source>The whole private area will now be exported. This may take a while.</source>
        <extracomment>Before the whole-store export starts</extracomment>
        <translation>The whole private area will now be exported. This may take a while.</translation>
    </message>
    <message id="32101">
        <source>Adding up sizes</source>
        <extracomment>Busy text: adding up sizes</extracomment>
        <translation>Adding up sizes</translation>
    </message>
    <message id="32201">
        <source>This entry is not in the private area's directory.</source>
        <extracomment>A listed entry without a node</extracomment>
        <translation>This entry is not in the private area's directory.</translation>
    </message>
    <message id="32401">
        <source>There is not enough free space in the private area.</source>
        <extracomment>Import: not enough free space</extracomment>
        <translation>There is not enough free space in the private area.</translation>
    </message>
    <message id="32501">
        <source>Importing files</source>
        <extracomment>Busy text: files are imported</extracomment>
        <translation>Importing files</translation>
    </message>
    <message id="32601">
        <source>Measuring sizes</source>
        <extracomment>Busy text: sizes are measured</extracomment>
        <translation>Measuring sizes</translation>
    </message>
    <message id="32701">
        <source>The import was stopped.</source>
        <extracomment>Import stopped</extracomment>
        <translation>The import was stopped.</translation>
    </message>
    <message id="32801">
        <source>Saving the private area's directory</source>
        <extracomment>Busy text: the directory is saved</extracomment>
        <translation>Saving the private area's directory</translation>
    </message>
    <message id="32901">
        <source>Refreshing the folders</source>
        <extracomment>Busy text: the store view is rebuilt</extracomment>
        <translation>Refreshing the folders</translation>
    </message>
    <message id="33001">
        <source>Export this file to the computer?</source>
        <extracomment>Question before one file is exported</extracomment>
        <translation>Export this file to the computer?</translation>
    </message>
    <message id="33101">
        <source>Password:</source>
        <extracomment>Password dialog: label</extracomment>
        <translation>Password:</translation>
    </message>
    <message id="33201">
        <source>Enter the password of the disk's private area. </source>
        <extracomment>Password dialog: hint, first half</extracomment>
        <translation>Enter the password of the disk's private area. </translation>
    </message>
    <message id="33301">
        <source>*</source>
        <extracomment>Password dialog: required-field mark</extracomment>
        <translation>*</translation>
    </message>
    <message id="33401">
        <source>Enter Password</source>
        <extracomment>Password dialog caption</extracomment>
        <translation>Enter Password</translation>
    </message>
    <message id="33501">
        <source>Wrong password. Please try again.</source>
        <extracomment>Wrong password</extracomment>
        <translation>Wrong password. Please try again.</translation>
    </message>
    <message id="33601">
        <source>Home page</source>
        <extracomment>Home-page link label</extracomment>
        <translation>Home page</translation>
    </message>
    <message id="33602">
        <source>%1 could not be opened.</source>
        <extracomment>A link whose file or address cannot be opened; %1 is the file or address</extracomment>
        <translation>%1 could not be opened.</translation>
    </message>
    <message id="33701">
        <source>Contact us</source>
        <extracomment>Mail link label of the main window</extracomment>
        <translation>Contact us</translation>
    </message>
    <message id="33801">
        <source>Export</source>
        <extracomment>Export button</extracomment>
        <translation>Export</translation>
    </message>
    <message id="33901">
        <source>Import</source>
        <extracomment>Import button</extracomment>
        <translation>Import</translation>
    </message>
    <message id="34001">
        <source>Delete</source>
        <extracomment>Delete button</extracomment>
        <translation>Delete</translation>
    </message>
    <message id="34101">
        <source>Tovek Private Area</source>
        <extracomment>Main window caption (also found by a second copy of the program)</extracomment>
        <translation>Tovek Private Area</translation>
    </message>
    <message id="34201">
        <source>Edit</source>
        <extracomment>Import list: group box around Add and Delete</extracomment>
        <translation>Edit</translation>
    </message>
    <message id="34301">
        <source>Confirm</source>
        <extracomment>Import list: group box around OK and Cancel</extracomment>
        <translation>Confirm</translation>
    </message>
    <message id="34401">
        <source>Add</source>
        <extracomment>Import list: Add button</extracomment>
        <translation>Add</translation>
    </message>
    <message id="34501">
        <source>Delete</source>
        <extracomment>Import list: Delete button; busy text while entries are deleted</extracomment>
        <translation>Delete</translation>
    </message>
    <message id="34601">
        <source>Files</source>
        <extracomment>Group box around a file list</extracomment>
        <translation>Files</translation>
    </message>
    <message id="34701">
        <source>Files to Import</source>
        <extracomment>Import list dialog caption</extracomment>
        <translation>Files to Import</translation>
    </message>
    <message id="34801">
        <source>Name</source>
        <extracomment>Path list: column 0 header</extracomment>
        <translation>Name</translation>
    </message>
    <message id="34901">
        <source>Path</source>
        <extracomment>Path list: column 1 header; file picker path label</extracomment>
        <translation>Path</translation>
    </message>
    <message id="35001">
        <source>The list is empty.</source>
        <extracomment>The list is empty</extracomment>
        <translation>The list is empty.</translation>
    </message>
    <message id="35101">
        <source>At most ten entries can be handled at once.</source>
        <extracomment>The list has more than ten rows</extracomment>
        <translation>At most ten entries can be handled at once.</translation>
    </message>
    <message id="35201">
        <source>The list holds a folder. Only files can be imported here.</source>
        <extracomment>A row of the import list is a folder</extracomment>
        <translation>The list holds a folder. Only files can be imported here.</translation>
    </message>
    <message id="35301">
        <source>Please select the rows to delete first.</source>
        <extracomment>Delete with no row selected</extracomment>
        <translation>Please select the rows to delete first.</translation>
    </message>
    <message id="35701">
        <source>Files:</source>
        <extracomment>File picker: names label</extracomment>
        <translation>Files:</translation>
    </message>
    <message id="36101">
        <source>Drive:</source>
        <extracomment>File picker: drive label</extracomment>
        <translation>Drive:</translation>
    </message>
    <message id="36301">
        <source>Select Files to Import</source>
        <extracomment>File picker caption</extracomment>
        <translation>Select Files to Import</translation>
    </message>
    <message id="36401">
        <source>Back</source>
        <extracomment>Back button</extracomment>
        <translation>Back</translation>
    </message>
    <message id="37201">
        <source>Opening the private area</source>
        <extracomment>Busy text: the store is opened</extracomment>
        <translation>Opening the private area</translation>
    </message>
    <message id="40701">
        <source>The entries have been deleted.</source>
        <extracomment>Delete finished</extracomment>
        <translation>The entries have been deleted.</translation>
    </message>
    <message id="40901">
        <source>Tovek</source>
        <extracomment>Title of the splash window</extracomment>
        <translation>Tovek</translation>
    </message>
    <message id="48001">
        <source>Confirm Operation</source>
        <extracomment>Operation list dialog caption</extracomment>
        <translation>Confirm Operation</translation>
    </message>
    <message id="48101">
        <source>Carry out the operation on the listed entries?</source>
        <extracomment>Last question before the operation</extracomment>
        <translation>Carry out the operation on the listed entries?</translation>
    </message>
    <message id="48201">
        <source>Do you want to cancel?</source>
        <extracomment>Save-to dialog: question before Cancel closes it</extracomment>
        <translation>Do you want to cancel?</translation>
    </message>
    <message id="52001">
        <source>A name cannot contain any of these characters: / \ ? &lt; &gt; " | * :</source>
        <extracomment>A name with a forbidden character</extracomment>
        <translation>A name cannot contain any of these characters: / \ ? &lt; &gt; " | * :</translation>
    </message>
    <message id="52101">
        <source>The folder could not be created on this computer.</source>
        <extracomment>A folder cannot be created on this computer</extracomment>
        <translation>The folder could not be created on this computer.</translation>
    </message>
    <message id="61001">
        <source>The private area of this disk could not be read (%1). The window opens without its contents; nothing on the disk was changed.</source>
        <extracomment>Opening the store failed; %1 is the reason</extracomment>
        <translation>The private area of this disk could not be read (%1). The window opens without its contents; nothing on the disk was changed.</translation>
    </message>
    <message id="61002">
        <source>The folder could not be created in the private area: %1</source>
        <extracomment>The store refused a new folder; %1 is the reason</extracomment>
        <translation>The folder could not be created in the private area: %1</translation>
    </message>
    <message id="61003">
        <source>The file could not be exported: %1</source>
        <extracomment>A single-file export failed; %1 is the reason</extracomment>
        <translation>The file could not be exported: %1</translation>
    </message>
    <message id="61004">
        <source>The changes could not be saved to the disk. Folders and files added in this session may be missing the next time the disk is opened.</source>
        <extracomment>Saving the store failed (at the end, or after an import)</extracomment>
        <translation>The changes could not be saved to the disk. Folders and files added in this session may be missing the next time the disk is opened.</translation>
    </message>
    <message id="61201">
        <source>%1 items selected</source>
        <extracomment>Status bar: how many list entries are selected when more than one is</extracomment>
        <translation>%1 items selected</translation>
    </message>
    <message id="61202">
        <source>A name cannot be made of spaces only.</source>
        <extracomment>Folder-name dialog: the name holds nothing but spaces</extracomment>
        <translation>A name cannot be made of spaces only.</translation>
    </message>
    <message id="61203">
        <source>&quot;.&quot; and &quot;..&quot; cannot be used as a name.</source>
        <extracomment>Folder-name dialog: the name is . or ..</extracomment>
        <translation>&quot;.&quot; and &quot;..&quot; cannot be used as a name.</translation>
    </message>
    <message id="61204">
        <source>This name is too long: a name in the private area can have at most 99 characters.</source>
        <extracomment>New folder: the name does not fit a stored name</extracomment>
        <translation>This name is too long: a name in the private area can have at most 99 characters.</translation>
    </message>
    <message id="61205">
        <source>The deletion could not be saved to the disk. The deleted entries may still be there the next time the disk is opened.</source>
        <extracomment>Delete: the store could not be saved afterwards</extracomment>
        <translation>The deletion could not be saved to the disk. The deleted entries may still be there the next time the disk is opened.</translation>
    </message>
    <message id="61206">
        <source>Rename</source>
        <extracomment>Command: rename the selected entry in place (F2)</extracomment>
        <translation>Rename</translation>
    </message>
    <message id="61207">
        <source>The entry could not be renamed: %1</source>
        <extracomment>Rename: the store refused the new name</extracomment>
        <translation>The entry could not be renamed: %1</translation>
    </message>
    <message id="61208">
        <source>The change could not be saved to the disk. It may be missing the next time the disk is opened.</source>
        <extracomment>Rename: the store could not be saved afterwards</extracomment>
        <translation>The change could not be saved to the disk. It may be missing the next time the disk is opened.</translation>
    </message>
    <message id="61005">
        <source>No disk was chosen. Tovek ends.</source>
        <extracomment>The drive dialog was confirmed without a disk</extracomment>
        <translation>No disk was chosen. Tovek ends.</translation>
    </message>
    <message id="61006">
        <source>The disk is in use by another program. It is opened for browsing and export only; nothing on it will be changed.</source>
        <extracomment>The disk is in use by another program: the disk is opened for browsing and export only</extracomment>
        <translation>The disk is in use by another program. It is opened for browsing and export only; nothing on it will be changed.</translation>
    </message>
    <message id="61007">
        <source>The disk is in use by another program. Close that program and start Tovek again. Tovek ends.</source>
        <extracomment>The disk is in use by another program that writes to it: the program ends</extracomment>
        <translation>The disk is in use by another program. Close that program and start Tovek again. Tovek ends.</translation>
    </message>
    <message id="61008">
        <source>The private area of this disk is damaged (%1). It is opened for browsing and export only, so that what can be read can be copied out; nothing on it will be changed. tovek-cli fsck lists every problem.</source>
        <extracomment>The store is damaged; %1 is the first problem found</extracomment>
        <translation>The private area of this disk is damaged (%1). It is opened for browsing and export only, so that what can be read can be copied out; nothing on it will be changed. tovek-cli fsck lists every problem.</translation>
    </message>
    <message id="61031">
        <source>This disk holds %1 files or folders that no folder lists any more, as a save cut short can leave them. Their contents are intact and the disk works as usual; tovek-cli fsck --repair brings them back into a folder named Recovered.</source>
        <extracomment>After the unlock, once: the store holds lost entries (sound, in no folder); %1 is how many</extracomment>
        <translation>This disk holds %1 files or folders that no folder lists any more, as a save cut short can leave them. Their contents are intact and the disk works as usual; tovek-cli fsck --repair brings them back into a folder named Recovered.</translation>
    </message>
    <message id="61032">
        <source>This disk holds %1 file or folder that no folder lists any more, as a save cut short can leave it. Its contents are intact and the disk works as usual; tovek-cli fsck --repair brings it back into a folder named Recovered.</source>
        <extracomment>The same as 61031 for a count of one; %1 = 1</extracomment>
        <translation>This disk holds %1 file or folder that no folder lists any more, as a save cut short can leave it. Its contents are intact and the disk works as usual; tovek-cli fsck --repair brings it back into a folder named Recovered.</translation>
    </message>
    <message id="62001">
        <source>Stopping…</source>
        <extracomment>Wait window label after Cancel was pressed</extracomment>
        <translation>Stopping…</translation>
    </message>
    <message id="62951">
        <source>Another operation is still running. Try again when it has finished.</source>
        <extracomment>A long operation was refused because another one still uses the disk</extracomment>
        <translation>Another operation is still running. Try again when it has finished.</translation>
    </message>
    <message id="62002">
        <source>The import has finished. %1 entries were imported; these were left out:</source>
        <extracomment>Import ended with files left out; %1 = entries imported, the list follows</extracomment>
        <translation>The import has finished. %1 entries were imported; these were left out:</translation>
    </message>
    <message id="62003">
        <source>The import was cancelled. %1 entries were imported and saved; these were not imported:</source>
        <extracomment>Import stopped with Cancel; %1 = entries imported, the list follows</extracomment>
        <translation>The import was cancelled. %1 entries were imported and saved; these were not imported:</translation>
    </message>
    <message id="62004">
        <source>%1: %2</source>
        <extracomment>One left-out path (%1) and its reason (%2)</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message id="62005">
        <source>… and %1 more</source>
        <extracomment>After the first left-out lines: how many more</extracomment>
        <translation>… and %1 more</translation>
    </message>
    <message id="62006">
        <source>not started</source>
        <extracomment>Reason of a listed path the import never reached</extracomment>
        <translation>not started</translation>
    </message>
    <message id="62007">
        <source>There is not enough free space in %1 for this export: it needs %2 and %3 are free. Nothing was copied.</source>
        <extracomment>Export refused before copying; %1 folder, %2 needed, %3 free</extracomment>
        <translation>There is not enough free space in %1 for this export: it needs %2 and %3 are free. Nothing was copied.</translation>
    </message>
    <message id="62008">
        <source>%1 is Tovek's own working folder, which is emptied when the window closes. Choose another folder.</source>
        <extracomment>Export into the local mirror refused; %1 = the chosen folder</extracomment>
        <translation>%1 is Tovek's own working folder, which is emptied when the window closes. Choose another folder.</translation>
    </message>
    <message id="62009">
        <source>The export has finished. %1 entries were exported; these were not:</source>
        <extracomment>Export ended with failures; %1 = entries exported, the list follows</extracomment>
        <translation>The export has finished. %1 entries were exported; these were not:</translation>
    </message>
    <message id="62010">
        <source>The export was cancelled. %1 entries were exported; the file being written was removed. These were not exported:</source>
        <extracomment>Export stopped with Cancel; %1 = entries exported, the list follows</extracomment>
        <translation>The export was cancelled. %1 entries were exported; the file being written was removed. These were not exported:</translation>
    </message>
    <message id="62012">
        <source>%1 cannot be used as the destination folder.</source>
        <extracomment>Export refused: the chosen folder is gone or not a folder; %1 = the folder</extracomment>
        <translation>%1 cannot be used as the destination folder.</translation>
    </message>
    <message id="62011">
        <source>%1 was written as %2</source>
        <extracomment>An exported entry that went beside an existing one under another name; %1 wanted, %2 written</extracomment>
        <translation>%1 was written as %2</translation>
    </message>
    <message id="62013">
        <source>%1 exists already. Replace it with the entry from the private area?</source>
        <extracomment>Asked before an export replaces a local file; %1 = the local path</extracomment>
        <translation>%1 exists already. Replace it with the entry from the private area?</translation>
    </message>
    <message id="62014">
        <source>Replace</source>
        <extracomment>Button: replace the local file</extracomment>
        <translation>Replace</translation>
    </message>
    <message id="62015">
        <source>Skip</source>
        <extracomment>Button: leave the local file and do not export this entry</extracomment>
        <translation>Skip</translation>
    </message>
    <message id="62016">
        <source>Keep both</source>
        <extracomment>Button: export beside the local file as name (2)</extracomment>
        <translation>Keep both</translation>
    </message>
    <message id="62017">
        <source>Do the same for the rest of this export</source>
        <extracomment>Check box under the replace question</extracomment>
        <translation>Do the same for the rest of this export</translation>
    </message>
    <message id="62018">
        <source>left alone: a local file of that name exists</source>
        <extracomment>Reason of an entry skipped at the replace question</extracomment>
        <translation>left alone: a local file of that name exists</translation>
    </message>
    <message id="62101">
        <source>Not enough room in the private area: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62102">
        <source>The name cannot be stored in the private area: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62103">
        <source>A file or folder of this computer could not be read: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62104">
        <source>A file or folder of this computer could not be written: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62105">
        <source>The private area's list is damaged here: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62106">
        <source>The entry is no longer in the private area: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62107">
        <source>The U-disk could not be read or written: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62108">
        <source>Cancelled: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62109">
        <source>The activity log could not be written, so the export stopped here: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62110">
        <source>The U-disk itself or the program's mirror folder: never imported</source>
        <extracomment>Why a dropped path was not imported</extracomment>
        <translation>The U-disk itself or the program's mirror folder: never imported</translation>
    </message>
    <message id="62111">
        <source>Contents damaged, they do not match the file's checksum: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>%1</translation>
    </message>
    <message id="62201">
        <source>Checking the U-disk: its lists and the contents of every file</source>
        <extracomment>Wait window text of Check disk</extracomment>
        <translation>Checking the U-disk: its lists and the contents of every file</translation>
    </message>
    <message id="62202">
        <source>Check disk</source>
        <extracomment>Title of the Check disk result window</extracomment>
        <translation>Check disk</translation>
    </message>
    <message id="62203">
        <source>Path</source>
        <extracomment>Column of the Check disk result list</extracomment>
        <translation>Path</translation>
    </message>
    <message id="62204">
        <source>Problem</source>
        <extracomment>Column of the Check disk result list</extracomment>
        <translation>Problem</translation>
    </message>
    <message id="62205">
        <source>Contents damaged: they do not match the file's checksum</source>
        <extracomment>Problem of a file in the Check disk list</extracomment>
        <translation>Contents damaged: they do not match the file's checksum</translation>
    </message>
    <message id="62206">
        <source>No checksum (stored before checksums were kept, or by another program)</source>
        <extracomment>Problem of a file in the Check disk list</extracomment>
        <translation>No checksum (stored before checksums were kept, or by another program)</translation>
    </message>
    <message id="62207">
        <source>Could not be read: %1</source>
        <extracomment>Problem in the Check disk list; %1 = the details</extracomment>
        <translation>Could not be read: %1</translation>
    </message>
    <message id="62208">
        <source>Space marked in use that no entry reaches: %1</source>
        <extracomment>Problem in the Check disk list; %1 = the details</extracomment>
        <translation>Space marked in use that no entry reaches: %1</translation>
    </message>
    <message id="62209">
        <source>Export what can be saved</source>
        <extracomment>Button of the Check disk result window</extracomment>
        <translation>Export what can be saved</translation>
    </message>
    <message id="62210">
        <source>The disk was checked: %1 files read, no problems found.</source>
        <extracomment>Message after Check disk; %1 = files read</extracomment>
        <translation>The disk was checked: %1 files read, no problems found.</translation>
    </message>
    <message id="62211">
        <source>The check was stopped before its end; the list holds what it found until then.</source>
        <extracomment>Line of the Check disk result window</extracomment>
        <translation>The check was stopped before its end; the list holds what it found until then.</translation>
    </message>
    <message id="62212">
        <source>%1 damaged files exported to %2, each with ".damaged" added to its name.</source>
        <extracomment>Message after exporting damaged files; %1 = count, %2 = folder</extracomment>
        <translation>%1 damaged files exported to %2, each with ".damaged" added to its name.</translation>
    </message>
    <message id="62213">
        <source>%1 files read; %2 problems found.</source>
        <extracomment>Line of the Check disk result window; %1 = files, %2 = problems</extracomment>
        <translation>%1 files read; %2 problems found.</translation>
    </message>
    <message id="62214">
        <source>Close</source>
        <extracomment>Button of the Check disk result window</extracomment>
        <translation>Close</translation>
    </message>
    <message id="62215">
        <source>The disk was checked: %1 file read, no problems found.</source>
        <extracomment>The same as 62210 for a count of one; %1 = 1</extracomment>
        <translation>The disk was checked: %1 file read, no problems found.</translation>
    </message>
    <message id="62216">
        <source>%1 damaged file exported to %2, with ".damaged" added to its name.</source>
        <extracomment>The same as 62212 for a count of one; %1 = 1, %2 = folder</extracomment>
        <translation>%1 damaged file exported to %2, with ".damaged" added to its name.</translation>
    </message>
    <message id="62217">
        <source>%1 file read; %2 problems found.</source>
        <extracomment>The same as 62213 for one file; %1 = 1, %2 = problems</extracomment>
        <translation>%1 file read; %2 problems found.</translation>
    </message>
    <message id="62218">
        <source>%1 files read; %2 problem found.</source>
        <extracomment>The same as 62213 for one problem; %1 = files, %2 = 1</extracomment>
        <translation>%1 files read; %2 problem found.</translation>
    </message>
    <message id="62219">
        <source>%1 file read; %2 problem found.</source>
        <extracomment>The same as 62213 for one file and one problem; %1 = 1, %2 = 1</extracomment>
        <translation>%1 file read; %2 problem found.</translation>
    </message>
    <message id="63001">
        <source>%1 exists already in this folder of the private area. Replace it with the file from this computer?</source>
        <extracomment>Asked before an import replaces an entry of the same name; %1 = the entry's path in the private area</extracomment>
        <translation>%1 exists already in this folder of the private area. Replace it with the file from this computer?</translation>
    </message>
    <message id="63002">
        <source>Do the same for the rest of this import</source>
        <extracomment>Check box under the import's replace question</extracomment>
        <translation>Do the same for the rest of this import</translation>
    </message>
    <message id="63003">
        <source>In the private area: %1</source>
        <extracomment>Line of the replace question; %1 = the stored entry's size, or 'a folder'</extracomment>
        <translation>In the private area: %1</translation>
    </message>
    <message id="63004">
        <source>On this computer: %1</source>
        <extracomment>Line of the replace question; %1 = the local file's size and modification time</extracomment>
        <translation>On this computer: %1</translation>
    </message>
    <message id="63005">
        <source>%1, modified %2</source>
        <extracomment>Size and modification time of the local file in the replace question; %1 = size, %2 = date and time</extracomment>
        <translation>%1, modified %2</translation>
    </message>
    <message id="63006">
        <source>a folder</source>
        <extracomment>Stands for a size in the replace question when the entry is a folder</extracomment>
        <translation>a folder</translation>
    </message>
    <message id="63007">
        <source>left alone: an entry of that name exists in the private area</source>
        <extracomment>Reason of a local file skipped at the import's replace question</extracomment>
        <translation>left alone: an entry of that name exists in the private area</translation>
    </message>
    <message id="63008">
        <source>%1 did not come in whole, so it replaced nothing: it was stored as %2</source>
        <extracomment>An imported folder that lost a file on the way is kept beside the old entry; %1 = local path, %2 = stored name</extracomment>
        <translation>%1 did not come in whole, so it replaced nothing: it was stored as %2</translation>
    </message>
    <message id="63009">
        <source>%1 was stored as %2</source>
        <extracomment>An imported entry kept beside an entry of the same name; %1 = local path, %2 = stored name</extracomment>
        <translation>%1 was stored as %2</translation>
    </message>
    <message id="63010">
        <source>Delete</source>
        <extracomment>Caption of the list of entries a delete is about to remove</extracomment>
        <translation>Delete</translation>
    </message>
    <message id="63011">
        <source>Delete the listed entries from the private area? This cannot be undone.</source>
        <extracomment>Last question before a delete</extracomment>
        <translation>Delete the listed entries from the private area? This cannot be undone.</translation>
    </message>
    <message id="63012">
        <source>Delete</source>
        <extracomment>Button that deletes the listed entries (the list's OK and the last question's)</extracomment>
        <translation>Delete</translation>
    </message>
    <message id="63013">
        <source>The import has finished. %1 entry was imported; these were left out:</source>
        <extracomment>The same as 62002 for a count of one; %1 = 1</extracomment>
        <translation>The import has finished. %1 entry was imported; these were left out:</translation>
    </message>
    <message id="63014">
        <source>The import was cancelled. %1 entry was imported and saved; these were not imported:</source>
        <extracomment>The same as 62003 for a count of one; %1 = 1</extracomment>
        <translation>The import was cancelled. %1 entry was imported and saved; these were not imported:</translation>
    </message>
    <message id="63015">
        <source>The export has finished. %1 entry was exported; these were not:</source>
        <extracomment>The same as 62009 for a count of one; %1 = 1</extracomment>
        <translation>The export has finished. %1 entry was exported; these were not:</translation>
    </message>
    <message id="63016">
        <source>The export was cancelled. %1 entry was exported; the file being written was removed. These were not exported:</source>
        <extracomment>The same as 62010 for a count of one; %1 = 1</extracomment>
        <translation>The export was cancelled. %1 entry was exported; the file being written was removed. These were not exported:</translation>
    </message>
    <message id="63017">
        <source>Select</source>
        <extracomment>The file picker's Select button</extracomment>
        <translation>Select</translation>
    </message>
    <message id="63018">
        <source>Disk image </source>
        <extracomment>Prefix of a disk-list entry that is an image file rather than a USB disk (must hold no colon)</extracomment>
        <translation>Disk image </translation>
    </message>
    <message id="63019">
        <source>The password of %1</source>
        <extracomment>Line at the top of the password dialog; %1 = the disk as the disk list names it, e.g. (H:) demo.img 64 MiB</extracomment>
        <translation>The password of %1</translation>
    </message>
    <message id="63020">
        <source>%1 (browse only)</source>
        <extracomment>Main window title when the disk is opened for browsing and export only; %1 = the usual title</extracomment>
        <translation>%1 (browse only)</translation>
    </message>
    <message id="63021">
        <source>%1 is mounted at %2.</source>
        <extracomment>Line after the disk-in-use messages, one per mounted part of the disk; %1 = the partition, %2 = its mount point</extracomment>
        <translation>%1 is mounted at %2.</translation>
    </message>
    <message id="63051">
        <source>Copy</source>
        <extracomment>Context-menu item that puts the selected entries on the clipboard as files</extracomment>
        <translation>&amp;Copy</translation>
    </message>
    <message id="63052">
        <source>Paste</source>
        <extracomment>Context-menu item that imports the files on the clipboard into the open folder</extracomment>
        <translation>&amp;Paste</translation>
    </message>
    <message id="63053">
        <source>Open</source>
        <extracomment>Context-menu item that opens a file with the desktop's application for its kind</extracomment>
        <translation>&amp;Open</translation>
    </message>
    <message id="63054">
        <source>The file opens from a read-only copy in a private temporary folder. Changes made there are not saved back to the disk: to keep them, save the file elsewhere and import it.</source>
        <extracomment>Said once per run, at the first Open of a file</extracomment>
        <translation>The file opens from a read-only copy in a private temporary folder. Changes made there are not saved back to the disk: to keep them, save the file elsewhere and import it.</translation>
    </message>
    <message id="63055">
        <source>No program of this computer could open %1.</source>
        <extracomment>Open found no application; %1 = the file's name</extracomment>
        <translation>No program of this computer could open %1.</translation>
    </message>
    <message id="63101">
        <source>Name</source>
        <extracomment>Details view: the name column</extracomment>
        <translation>Name</translation>
    </message>
    <message id="63102">
        <source>Size</source>
        <extracomment>Details view and find results: the size column</extracomment>
        <translation>Size</translation>
    </message>
    <message id="63103">
        <source>Kind</source>
        <extracomment>Details view and find results: the kind column</extracomment>
        <translation>Kind</translation>
    </message>
    <message id="63104">
        <source>Entries</source>
        <extracomment>Details view: a folder's number of entries</extracomment>
        <translation>Entries</translation>
    </message>
    <message id="63105">
        <source>Folder</source>
        <extracomment>Kind of a folder</extracomment>
        <translation>Folder</translation>
    </message>
    <message id="63106">
        <source>File</source>
        <extracomment>Kind of a file without an extension</extracomment>
        <translation>File</translation>
    </message>
    <message id="63107">
        <source>%1 file</source>
        <extracomment>Kind of a file; %1 = its extension in capitals (TXT)</extracomment>
        <translation>%1 file</translation>
    </message>
    <message id="63108">
        <source>&amp;View</source>
        <extracomment>Main menu: the View menu</extracomment>
        <translation>&amp;View</translation>
    </message>
    <message id="63109">
        <source>&amp;Icons</source>
        <extracomment>View menu: the icon view</extracomment>
        <translation>&amp;Icons</translation>
    </message>
    <message id="63110">
        <source>&amp;Details</source>
        <extracomment>View menu: the details view</extracomment>
        <translation>&amp;Details</translation>
    </message>
    <message id="63111">
        <source>&amp;Filter Folder</source>
        <extracomment>View menu: the filter field of the open folder</extracomment>
        <translation>&amp;Filter Folder</translation>
    </message>
    <message id="63112">
        <source>Find in Di&amp;sk...</source>
        <extracomment>View menu: searching every folder's names</extracomment>
        <translation>Find in Di&amp;sk...</translation>
    </message>
    <message id="63113">
        <source>Show names containing...</source>
        <extracomment>Placeholder of the filter field above the file list</extracomment>
        <translation>Show names containing...</translation>
    </message>
    <message id="63114">
        <source>Close the filter (Esc)</source>
        <extracomment>Tool tip of the filter field's close button</extracomment>
        <translation>Close the filter (Esc)</translation>
    </message>
    <message id="63115">
        <source>Find in Disk</source>
        <extracomment>Title of the find window</extracomment>
        <translation>Find in Disk</translation>
    </message>
    <message id="63116">
        <source>&amp;Name contains:</source>
        <extracomment>Label of the find window's search field</extracomment>
        <translation>&amp;Name contains:</translation>
    </message>
    <message id="63117">
        <source>Path</source>
        <extracomment>Find results: the path column</extracomment>
        <translation>Path</translation>
    </message>
    <message id="63118">
        <source>Show in &amp;Folder</source>
        <extracomment>Find window: opens the found entry's folder and selects it</extracomment>
        <translation>Show in &amp;Folder</translation>
    </message>
    <message id="63119">
        <source>Entries found: %1</source>
        <extracomment>Find window: the number of results; %1 = the count</extracomment>
        <translation>Entries found: %1</translation>
    </message>
    <message id="63120">
        <source>Export and Delete take entries of one folder at a time.</source>
        <extracomment>Find window: shown when the selected results lie in several folders</extracomment>
        <translation>Export and Delete take entries of one folder at a time.</translation>
    </message>
    <message id="63121">
        <source>Close</source>
        <extracomment>Find window: its close button</extracomment>
        <translation>Close</translation>
    </message>
</context>
</TS>
