<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="2463">
        <source>OK</source>
        <extracomment>OK button of the password dialog</extracomment>
        <translation>确定</translation>
    </message>
    <message id="2464">
        <source>Cancel</source>
        <extracomment>Cancel button of the password dialog</extracomment>
        <translation>取消</translation>
    </message>
    <message id="2465">
        <source>Tovek</source>
        <extracomment>Caption of every message box (at most 14 characters)</extracomment>
        <translation>Tovek 提示</translation>
    </message>
    <message id="2500">
        <source>Three wrong passwords end the program.</source>
        <extracomment>Second half of the password hint</extracomment>
        <translation>连续输错三次，程序将退出。</translation>
    </message>
    <message id="2611">
        <source>USB disk </source>
        <extracomment>Prefix of every disk-list entry (must hold no colon)</extracomment>
        <translation>U盘 </translation>
    </message>
    <message id="2612">
        <source>Free space</source>
        <extracomment>Status bar: label of the free-space pane</extracomment>
        <translation>可用空间</translation>
    </message>
    <message id="2613">
        <source>A file or folder of that name already exists. Please choose another name.</source>
        <extracomment>A file or folder of that name already exists</extracomment>
        <translation>同名的文件或文件夹已经存在，请换一个名称。</translation>
    </message>
    <message id="2614">
        <source>The activity log cannot be started. The program will close.</source>
        <extracomment>The activity log cannot start</extracomment>
        <translation>无法启动操作日志，程序将关闭。</translation>
    </message>
    <message id="10401">
        <source>Cancel</source>
        <extracomment>Cancel button of the local file picker</extracomment>
        <translation>取消</translation>
    </message>
    <message id="10801">
        <source>Copyright (C) 2026 the Tovek developers</source>
        <extracomment>About box: second text line</extracomment>
        <translation>版权所有 (C) 2026 Tovek 开发者</translation>
    </message>
    <message id="12001">
        <source>OK</source>
        <extracomment>OK button</extracomment>
        <translation>确定</translation>
    </message>
    <message id="12101">
        <source>Cancel</source>
        <extracomment>Cancel button</extracomment>
        <translation>取消</translation>
    </message>
    <message id="19201">
        <source>Save To</source>
        <extracomment>Save-to dialog caption</extracomment>
        <translation>选择保存位置</translation>
    </message>
    <message id="26501">
        <source>Contact</source>
        <extracomment>About box and main window: contact link label (opens the contact text)</extracomment>
        <translation>联系我们</translation>
    </message>
    <message id="26601">
        <source>About Tovek</source>
        <extracomment>About box caption</extracomment>
        <translation>关于 Tovek</translation>
    </message>
    <message id="27001">
        <source>Reading the private area</source>
        <extracomment>Busy text: building the store view</extracomment>
        <translation>正在读取私密区目录</translation>
    </message>
    <message id="27101">
        <source>Clearing the local mirror</source>
        <extracomment>Busy text: removing the old local mirror</extracomment>
        <translation>正在清理本地目录</translation>
    </message>
    <message id="27201">
        <source>Exporting the whole private area</source>
        <extracomment>Busy text: the whole store is copied</extracomment>
        <translation>正在导出整个私密区</translation>
    </message>
    <message id="27701">
        <source>Name:</source>
        <extracomment>Folder-name dialog: label</extracomment>
        <translation>名称：</translation>
    </message>
    <message id="27801">
        <source>New Folder</source>
        <extracomment>New folder button; folder-name dialog caption</extracomment>
        <translation>新建文件夹</translation>
    </message>
    <message id="27901">
        <source>Please enter a name.</source>
        <extracomment>Folder-name dialog: empty name</extracomment>
        <translation>名称不能为空。</translation>
    </message>
    <message id="28101">
        <source>Drive:</source>
        <extracomment>Save-to dialog: drive label</extracomment>
        <translation>驱动器：</translation>
    </message>
    <message id="28201">
        <source>Folders</source>
        <extracomment>Save-to dialog: group box around the list</extracomment>
        <translation>文件夹</translation>
    </message>
    <message id="28301">
        <source>Save to:</source>
        <extracomment>Save-to dialog: destination label</extracomment>
        <translation>保存到：</translation>
    </message>
    <message id="28401">
        <source>Files:</source>
        <extracomment>Save-to dialog: names label</extracomment>
        <translation>文件：</translation>
    </message>
    <message id="28501">
        <source>Show:</source>
        <extracomment>Save-to dialog: view mode label</extracomment>
        <translation>显示：</translation>
    </message>
    <message id="28601">
        <source>Folders and files</source>
        <extracomment>Save-to dialog: view mode item 0 (folders and files)</extracomment>
        <translation>文件夹和文件</translation>
    </message>
    <message id="28701">
        <source>Folders only</source>
        <extracomment>Save-to dialog: view mode item 1 (folders only)</extracomment>
        <translation>仅文件夹</translation>
    </message>
    <message id="28801">
        <source>Files only</source>
        <extracomment>Save-to dialog: view mode item 2 (files only)</extracomment>
        <translation>仅文件</translation>
    </message>
    <message id="28901">
        <source>The folder could not be created.</source>
        <extracomment>Save-to dialog: a new folder cannot be created</extracomment>
        <translation>无法创建该文件夹。</translation>
    </message>
    <message id="29001">
        <source>Select Disk</source>
        <extracomment>Drive dialog caption and list label</extracomment>
        <translation>选择U盘</translation>
    </message>
    <message id="29301">
        <source>Please select a disk first.</source>
        <extracomment>Drive dialog: OK with no disk selected</extracomment>
        <translation>请先选择一个U盘。</translation>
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
        <translation>没有找到 Tovek 磁盘。

制作一个磁盘映像并登记它：
    tovek-cli mkdisk ~/tovek.img --size 256M
    echo ~/tovek.img &gt;&gt; ~/.config/tovek/disks
或这样启动程序：tovek --disk ~/tovek.img
或把一个U盘做成 Tovek 磁盘：tovek-cli mkdisk /dev/sdX

现在插入的U盘会出现在这里。</translation>
    </message>
    <message id="29501">
        <source>Exporting files, please wait</source>
        <extracomment>Busy window's first label; busy text while files are exported</extracomment>
        <translation>正在导出文件，请稍候</translation>
    </message>
    <message id="30801">
        <source>Tovek private area manager 0.1</source>
        <extracomment>About box: product line</extracomment>
        <translation>Tovek U盘私密区管理 0.1 版</translation>
    </message>
    <message id="30901">
        <source>Tovek private area manager</source>
        <extracomment>Tip of the notification-area icon</extracomment>
        <translation>Tovek U盘私密区管理</translation>
    </message>
    <message id="31001">
        <source>No selection</source>
        <extracomment>Status bar: panes 1 and 2 when no entry is selected</extracomment>
        <translation>未选择</translation>
    </message>
    <message id="31101">
        <source>This folder is not in the private area's directory.</source>
        <extracomment>A tree folder without a node</extracomment>
        <translation>在私密区目录中找不到这个文件夹。</translation>
    </message>
    <message id="31201">
        <source>Import files from the computer into the open folder?</source>
        <extracomment>Import: first question</extracomment>
        <translation>要把电脑上的文件导入到当前文件夹吗？</translation>
    </message>
    <message id="31301">
        <source>The import was cancelled.</source>
        <extracomment>Import: the first question was cancelled</extracomment>
        <translation>已取消导入。</translation>
    </message>
    <message id="31601">
        <source>The export has finished.</source>
        <extracomment>Export finished</extracomment>
        <translation>导出完成。</translation>
    </message>
    <message id="31701">
        <source>The import has finished.</source>
        <extracomment>Import finished</extracomment>
        <translation>导入完成。</translation>
    </message>
    <message id="31801">
        <source> all files</source>
        <extracomment>Appended to the drive name: names text of the whole-store export</extracomment>
        <translation> 全部文件</translation>
    </message>
    <message id="31901">
        <source>The whole private area will now be exported. This may take a while.</source>
        <extracomment>Before the whole-store export starts</extracomment>
        <translation>即将导出整个私密区，可能需要较长时间。</translation>
    </message>
    <message id="32101">
        <source>Adding up sizes</source>
        <extracomment>Busy text: adding up sizes</extracomment>
        <translation>正在计算大小</translation>
    </message>
    <message id="32201">
        <source>This entry is not in the private area's directory.</source>
        <extracomment>A listed entry without a node</extracomment>
        <translation>在私密区目录中找不到这个项目。</translation>
    </message>
    <message id="32401">
        <source>There is not enough free space in the private area.</source>
        <extracomment>Import: not enough free space</extracomment>
        <translation>私密区的剩余空间不足。</translation>
    </message>
    <message id="32501">
        <source>Importing files</source>
        <extracomment>Busy text: files are imported</extracomment>
        <translation>正在导入文件</translation>
    </message>
    <message id="32601">
        <source>Measuring sizes</source>
        <extracomment>Busy text: sizes are measured</extracomment>
        <translation>正在统计大小</translation>
    </message>
    <message id="32701">
        <source>The import was stopped.</source>
        <extracomment>Import stopped</extracomment>
        <translation>导入已中止。</translation>
    </message>
    <message id="32801">
        <source>Saving the private area's directory</source>
        <extracomment>Busy text: the directory is saved</extracomment>
        <translation>正在保存私密区目录</translation>
    </message>
    <message id="32901">
        <source>Refreshing the folders</source>
        <extracomment>Busy text: the store view is rebuilt</extracomment>
        <translation>正在刷新目录</translation>
    </message>
    <message id="33001">
        <source>Export this file to the computer?</source>
        <extracomment>Question before one file is exported</extracomment>
        <translation>要把这个文件导出到电脑上吗？</translation>
    </message>
    <message id="33101">
        <source>Password:</source>
        <extracomment>Password dialog: label</extracomment>
        <translation>密码：</translation>
    </message>
    <message id="33201">
        <source>Enter the password of the disk's private area. </source>
        <extracomment>Password dialog: hint, first half</extracomment>
        <translation>请输入U盘私密区的密码。</translation>
    </message>
    <message id="33301">
        <source>*</source>
        <extracomment>Password dialog: required-field mark</extracomment>
        <translation>*</translation>
    </message>
    <message id="33401">
        <source>Enter Password</source>
        <extracomment>Password dialog caption</extracomment>
        <translation>输入密码</translation>
    </message>
    <message id="33501">
        <source>Wrong password. Please try again.</source>
        <extracomment>Wrong password</extracomment>
        <translation>密码错误，请重新输入。</translation>
    </message>
    <message id="33601">
        <source>Home page</source>
        <extracomment>Home-page link label</extracomment>
        <translation>访问主页</translation>
    </message>
    <message id="33602">
        <source>%1 could not be opened.</source>
        <extracomment>A link whose file or address cannot be opened; %1 is the file or address</extracomment>
        <translation>无法打开 %1。</translation>
    </message>
    <message id="33701">
        <source>Contact us</source>
        <extracomment>Mail link label of the main window</extracomment>
        <translation>联系我们</translation>
    </message>
    <message id="33801">
        <source>Export</source>
        <extracomment>Export button</extracomment>
        <translation>导出</translation>
    </message>
    <message id="33901">
        <source>Import</source>
        <extracomment>Import button</extracomment>
        <translation>导入</translation>
    </message>
    <message id="34001">
        <source>Delete</source>
        <extracomment>Delete button</extracomment>
        <translation>删除</translation>
    </message>
    <message id="34101">
        <source>Tovek Private Area</source>
        <extracomment>Main window caption (also found by a second copy of the program)</extracomment>
        <translation>Tovek U盘私密区</translation>
    </message>
    <message id="34201">
        <source>Edit</source>
        <extracomment>Import list: group box around Add and Delete</extracomment>
        <translation>编辑</translation>
    </message>
    <message id="34301">
        <source>Confirm</source>
        <extracomment>Import list: group box around OK and Cancel</extracomment>
        <translation>确认</translation>
    </message>
    <message id="34401">
        <source>Add</source>
        <extracomment>Import list: Add button</extracomment>
        <translation>添加</translation>
    </message>
    <message id="34501">
        <source>Delete</source>
        <extracomment>Import list: Delete button; busy text while entries are deleted</extracomment>
        <translation>删除</translation>
    </message>
    <message id="34601">
        <source>Files</source>
        <extracomment>Group box around a file list</extracomment>
        <translation>文件列表</translation>
    </message>
    <message id="34701">
        <source>Files to Import</source>
        <extracomment>Import list dialog caption</extracomment>
        <translation>导入文件列表</translation>
    </message>
    <message id="34801">
        <source>Name</source>
        <extracomment>Path list: column 0 header</extracomment>
        <translation>名称</translation>
    </message>
    <message id="34901">
        <source>Path</source>
        <extracomment>Path list: column 1 header; file picker path label</extracomment>
        <translation>路径</translation>
    </message>
    <message id="35001">
        <source>The list is empty.</source>
        <extracomment>The list is empty</extracomment>
        <translation>列表是空的。</translation>
    </message>
    <message id="35101">
        <source>At most ten entries can be handled at once.</source>
        <extracomment>The list has more than ten rows</extracomment>
        <translation>一次最多只能处理十项。</translation>
    </message>
    <message id="35201">
        <source>The list holds a folder. Only files can be imported here.</source>
        <extracomment>A row of the import list is a folder</extracomment>
        <translation>列表中有文件夹，这里只能导入文件。</translation>
    </message>
    <message id="35301">
        <source>Please select the rows to delete first.</source>
        <extracomment>Delete with no row selected</extracomment>
        <translation>请先选择要删除的行。</translation>
    </message>
    <message id="35701">
        <source>Files:</source>
        <extracomment>File picker: names label</extracomment>
        <translation>文件：</translation>
    </message>
    <message id="36101">
        <source>Drive:</source>
        <extracomment>File picker: drive label</extracomment>
        <translation>驱动器：</translation>
    </message>
    <message id="36301">
        <source>Select Files to Import</source>
        <extracomment>File picker caption</extracomment>
        <translation>选择要导入的文件</translation>
    </message>
    <message id="36401">
        <source>Back</source>
        <extracomment>Back button</extracomment>
        <translation>后退</translation>
    </message>
    <message id="37201">
        <source>Opening the private area</source>
        <extracomment>Busy text: the store is opened</extracomment>
        <translation>正在打开私密区</translation>
    </message>
    <message id="40701">
        <source>The entries have been deleted.</source>
        <extracomment>Delete finished</extracomment>
        <translation>删除完成。</translation>
    </message>
    <message id="40901">
        <source>Tovek</source>
        <extracomment>Title of the splash window</extracomment>
        <translation>Tovek</translation>
    </message>
    <message id="48001">
        <source>Confirm Operation</source>
        <extracomment>Operation list dialog caption</extracomment>
        <translation>确认操作</translation>
    </message>
    <message id="48101">
        <source>Carry out the operation on the listed entries?</source>
        <extracomment>Last question before the operation</extracomment>
        <translation>确定要对列表中的项目执行此操作吗？</translation>
    </message>
    <message id="48201">
        <source>Do you want to cancel?</source>
        <extracomment>Save-to dialog: question before Cancel closes it</extracomment>
        <translation>确定要取消吗？</translation>
    </message>
    <message id="52001">
        <source>A name cannot contain any of these characters: / \ ? &lt; &gt; " | * :</source>
        <extracomment>A name with a forbidden character</extracomment>
        <translation>名称不能包含下列字符：/ \ ? &lt; &gt; " | * :</translation>
    </message>
    <message id="52101">
        <source>The folder could not be created on this computer.</source>
        <extracomment>A folder cannot be created on this computer</extracomment>
        <translation>无法在电脑上创建这个文件夹。</translation>
    </message>
    <message id="61001">
        <source>The private area of this disk could not be read (%1). The window opens without its contents; nothing on the disk was changed.</source>
        <extracomment>Opening the store failed; %1 is the reason</extracomment>
        <translation>无法读取此磁盘的私密区（%1）。窗口将不显示其内容；磁盘上的任何内容都未被更改。</translation>
    </message>
    <message id="61002">
        <source>The folder could not be created in the private area: %1</source>
        <extracomment>The store refused a new folder; %1 is the reason</extracomment>
        <translation>无法在私密区中创建该文件夹：%1</translation>
    </message>
    <message id="61003">
        <source>The file could not be exported: %1</source>
        <extracomment>A single-file export failed; %1 is the reason</extracomment>
        <translation>无法导出该文件：%1</translation>
    </message>
    <message id="61004">
        <source>The changes could not be saved to the disk. Folders and files added in this session may be missing the next time the disk is opened.</source>
        <extracomment>Saving the store failed (at the end, or after an import)</extracomment>
        <translation>无法将更改保存到磁盘。本次添加的文件夹和文件在下次打开磁盘时可能会丢失。</translation>
    </message>
    <message id="61201">
        <source>%1 items selected</source>
        <extracomment>Status bar: how many list entries are selected when more than one is</extracomment>
        <translation>已选择 %1 项</translation>
    </message>
    <message id="61202">
        <source>A name cannot be made of spaces only.</source>
        <extracomment>Folder-name dialog: the name holds nothing but spaces</extracomment>
        <translation>名称不能只由空格组成。</translation>
    </message>
    <message id="61203">
        <source>&quot;.&quot; and &quot;..&quot; cannot be used as a name.</source>
        <extracomment>Folder-name dialog: the name is . or ..</extracomment>
        <translation>不能使用“.”或“..”作为名称。</translation>
    </message>
    <message id="61204">
        <source>This name is too long: a name in the private area can have at most 99 characters.</source>
        <extracomment>New folder: the name does not fit a stored name</extracomment>
        <translation>名称太长：私密区中的名称最多只能有 99 个字符。</translation>
    </message>
    <message id="61205">
        <source>The deletion could not be saved to the disk. The deleted entries may still be there the next time the disk is opened.</source>
        <extracomment>Delete: the store could not be saved afterwards</extracomment>
        <translation>删除无法保存到磁盘。下次打开磁盘时，已删除的条目可能仍然存在。</translation>
    </message>
    <message id="61206">
        <source>Rename</source>
        <extracomment>Command: rename the selected entry in place (F2)</extracomment>
        <translation>重命名</translation>
    </message>
    <message id="61207">
        <source>The entry could not be renamed: %1</source>
        <extracomment>Rename: the store refused the new name</extracomment>
        <translation>无法重命名该条目：%1</translation>
    </message>
    <message id="61208">
        <source>The change could not be saved to the disk. It may be missing the next time the disk is opened.</source>
        <extracomment>Rename: the store could not be saved afterwards</extracomment>
        <translation>无法将更改保存到磁盘。下次打开磁盘时，该更改可能会丢失。</translation>
    </message>
    <message id="61005">
        <source>No disk was chosen. Tovek ends.</source>
        <extracomment>The drive dialog was confirmed without a disk</extracomment>
        <translation>没有选择磁盘。程序将退出。</translation>
    </message>
    <message id="61006">
        <source>The disk is in use by another program. It is opened for browsing and export only; nothing on it will be changed.</source>
        <extracomment>The disk is in use by another program: the disk is opened for browsing and export only</extracomment>
        <translation>此磁盘正被另一个程序使用。它仅以浏览和导出方式打开；磁盘上的任何内容都不会被更改。</translation>
    </message>
    <message id="61007">
        <source>The disk is in use by another program. Close that program and start Tovek again. Tovek ends.</source>
        <extracomment>The disk is in use by another program that writes to it: the program ends</extracomment>
        <translation>此磁盘正被另一个程序使用。请关闭该程序后再启动 Tovek。程序将退出。</translation>
    </message>
    <message id="61008">
        <source>The private area of this disk is damaged (%1). It is opened for browsing and export only, so that what can be read can be copied out; nothing on it will be changed. tovek-cli fsck lists every problem.</source>
        <extracomment>The store is damaged; %1 is the first problem found</extracomment>
        <translation>此磁盘的私密区已损坏（%1）。它仅以浏览和导出方式打开，以便复制出可读取的内容；磁盘上的任何内容都不会被更改。tovek-cli fsck 会列出所有问题。</translation>
    </message>
    <message id="61031">
        <source>This disk holds %1 files or folders that no folder lists any more, as a save cut short can leave them. Their contents are intact and the disk works as usual; tovek-cli fsck --repair brings them back into a folder named Recovered.</source>
        <extracomment>After the unlock, once: the store holds lost entries (sound, in no folder); %1 is how many</extracomment>
        <translation>此磁盘上有 %1 个文件或文件夹已不在任何文件夹的列表中（保存被中断时可能如此）。它们的内容完好，磁盘可照常使用；运行 tovek-cli fsck --repair 可将它们恢复到名为 Recovered 的文件夹中。</translation>
    </message>
    <message id="61032">
        <source>This disk holds %1 file or folder that no folder lists any more, as a save cut short can leave it. Its contents are intact and the disk works as usual; tovek-cli fsck --repair brings it back into a folder named Recovered.</source>
        <extracomment>The same as 61031 for a count of one; %1 = 1</extracomment>
        <translation>此磁盘上有 %1 个文件或文件夹已不在任何文件夹的列表中（保存被中断时可能如此）。它们的内容完好，磁盘可照常使用；运行 tovek-cli fsck --repair 可将它们恢复到名为 Recovered 的文件夹中。</translation>
    </message>
    <message id="62001">
        <source>Stopping…</source>
        <extracomment>Wait window label after Cancel was pressed</extracomment>
        <translation>正在停止…</translation>
    </message>
    <message id="62951">
        <source>Another operation is still running. Try again when it has finished.</source>
        <extracomment>A long operation was refused because another one still uses the disk</extracomment>
        <translation>另一项操作仍在进行中。请在其完成后再试。</translation>
    </message>
    <message id="62002">
        <source>The import has finished. %1 entries were imported; these were left out:</source>
        <extracomment>Import ended with files left out; %1 = entries imported, the list follows</extracomment>
        <translation>导入已完成。已导入 %1 项；以下各项未导入：</translation>
    </message>
    <message id="62003">
        <source>The import was cancelled. %1 entries were imported and saved; these were not imported:</source>
        <extracomment>Import stopped with Cancel; %1 = entries imported, the list follows</extracomment>
        <translation>导入已取消。已导入并保存 %1 项；以下各项未导入：</translation>
    </message>
    <message id="62004">
        <source>%1: %2</source>
        <extracomment>One left-out path (%1) and its reason (%2)</extracomment>
        <translation>%1：%2</translation>
    </message>
    <message id="62005">
        <source>… and %1 more</source>
        <extracomment>After the first left-out lines: how many more</extracomment>
        <translation>……以及另外 %1 项</translation>
    </message>
    <message id="62006">
        <source>not started</source>
        <extracomment>Reason of a listed path the import never reached</extracomment>
        <translation>未开始</translation>
    </message>
    <message id="62007">
        <source>There is not enough free space in %1 for this export: it needs %2 and %3 are free. Nothing was copied.</source>
        <extracomment>Export refused before copying; %1 folder, %2 needed, %3 free</extracomment>
        <translation>%1 的可用空间不足：本次导出需要 %2，可用 %3。没有复制任何内容。</translation>
    </message>
    <message id="62008">
        <source>%1 is Tovek's own working folder, which is emptied when the window closes. Choose another folder.</source>
        <extracomment>Export into the local mirror refused; %1 = the chosen folder</extracomment>
        <translation>%1 是本程序的工作文件夹，窗口关闭时会被清空。请选择其他文件夹。</translation>
    </message>
    <message id="62009">
        <source>The export has finished. %1 entries were exported; these were not:</source>
        <extracomment>Export ended with failures; %1 = entries exported, the list follows</extracomment>
        <translation>导出已完成。已导出 %1 项；以下各项未导出：</translation>
    </message>
    <message id="62010">
        <source>The export was cancelled. %1 entries were exported; the file being written was removed. These were not exported:</source>
        <extracomment>Export stopped with Cancel; %1 = entries exported, the list follows</extracomment>
        <translation>导出已取消。已导出 %1 项；正在写入的文件已删除。以下各项未导出：</translation>
    </message>
    <message id="62012">
        <source>%1 cannot be used as the destination folder.</source>
        <extracomment>Export refused: the chosen folder is gone or not a folder; %1 = the folder</extracomment>
        <translation>无法将 %1 用作目标文件夹。</translation>
    </message>
    <message id="62011">
        <source>%1 was written as %2</source>
        <extracomment>An exported entry that went beside an existing one under another name; %1 wanted, %2 written</extracomment>
        <translation>%1 已另存为 %2</translation>
    </message>
    <message id="62013">
        <source>%1 exists already. Replace it with the entry from the private area?</source>
        <extracomment>Asked before an export replaces a local file; %1 = the local path</extracomment>
        <translation>%1 已存在。要用私密区中的条目替换它吗？</translation>
    </message>
    <message id="62014">
        <source>Replace</source>
        <extracomment>Button: replace the local file</extracomment>
        <translation>替换</translation>
    </message>
    <message id="62015">
        <source>Skip</source>
        <extracomment>Button: leave the local file and do not export this entry</extracomment>
        <translation>跳过</translation>
    </message>
    <message id="62016">
        <source>Keep both</source>
        <extracomment>Button: export beside the local file as name (2)</extracomment>
        <translation>保留两者</translation>
    </message>
    <message id="62017">
        <source>Do the same for the rest of this export</source>
        <extracomment>Check box under the replace question</extracomment>
        <translation>对本次导出的其余文件执行相同操作</translation>
    </message>
    <message id="62018">
        <source>left alone: a local file of that name exists</source>
        <extracomment>Reason of an entry skipped at the replace question</extracomment>
        <translation>已跳过：已存在同名的本地文件</translation>
    </message>
    <message id="62101">
        <source>Not enough room in the private area: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>私密区空间不足（%1）</translation>
    </message>
    <message id="62102">
        <source>The name cannot be stored in the private area: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>名称无法存入私密区（%1）</translation>
    </message>
    <message id="62103">
        <source>A file or folder of this computer could not be read: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>无法读取本机的文件或文件夹（%1）</translation>
    </message>
    <message id="62104">
        <source>A file or folder of this computer could not be written: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>无法写入本机的文件或文件夹（%1）</translation>
    </message>
    <message id="62105">
        <source>The private area's list is damaged here: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>私密区目录在此处已损坏（%1）</translation>
    </message>
    <message id="62106">
        <source>The entry is no longer in the private area: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>私密区中已无此项（%1）</translation>
    </message>
    <message id="62107">
        <source>The U-disk could not be read or written: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>U盘读写失败（%1）</translation>
    </message>
    <message id="62108">
        <source>Cancelled: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>已取消（%1）</translation>
    </message>
    <message id="62109">
        <source>The activity log could not be written, so the export stopped here: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>无法写入操作日志，导出已在此停止（%1）</translation>
    </message>
    <message id="62110">
        <source>The U-disk itself or the program's mirror folder: never imported</source>
        <extracomment>Why a dropped path was not imported</extracomment>
        <translation>U盘本身或程序的镜像文件夹，不能导入</translation>
    </message>
    <message id="62111">
        <source>Contents damaged, they do not match the file's checksum: %1</source>
        <extracomment>Why an entry was not transferred, by kind; %1 = the details</extracomment>
        <translation>文件内容已损坏，与校验和不符（%1）</translation>
    </message>
    <message id="62201">
        <source>Checking the U-disk: its lists and the contents of every file</source>
        <extracomment>Wait window text of Check disk</extracomment>
        <translation>正在检查U盘：目录与每个文件的内容</translation>
    </message>
    <message id="62202">
        <source>Check disk</source>
        <extracomment>Title of the Check disk result window</extracomment>
        <translation>检查磁盘</translation>
    </message>
    <message id="62203">
        <source>Path</source>
        <extracomment>Column of the Check disk result list</extracomment>
        <translation>路径</translation>
    </message>
    <message id="62204">
        <source>Problem</source>
        <extracomment>Column of the Check disk result list</extracomment>
        <translation>问题</translation>
    </message>
    <message id="62205">
        <source>Contents damaged: they do not match the file's checksum</source>
        <extracomment>Problem of a file in the Check disk list</extracomment>
        <translation>内容已损坏：与文件的校验和不符</translation>
    </message>
    <message id="62206">
        <source>No checksum (stored before checksums were kept, or by another program)</source>
        <extracomment>Problem of a file in the Check disk list</extracomment>
        <translation>无校验和（在保存校验和之前存入，或由其他程序存入）</translation>
    </message>
    <message id="62207">
        <source>Could not be read: %1</source>
        <extracomment>Problem in the Check disk list; %1 = the details</extracomment>
        <translation>无法读取：%1</translation>
    </message>
    <message id="62208">
        <source>Space marked in use that no entry reaches: %1</source>
        <extracomment>Problem in the Check disk list; %1 = the details</extracomment>
        <translation>已标记为占用但没有任何条目使用的空间：%1</translation>
    </message>
    <message id="62209">
        <source>Export what can be saved</source>
        <extracomment>Button of the Check disk result window</extracomment>
        <translation>导出可挽救的内容</translation>
    </message>
    <message id="62210">
        <source>The disk was checked: %1 files read, no problems found.</source>
        <extracomment>Message after Check disk; %1 = files read</extracomment>
        <translation>U盘检查完毕：已读取 %1 个文件，未发现问题。</translation>
    </message>
    <message id="62211">
        <source>The check was stopped before its end; the list holds what it found until then.</source>
        <extracomment>Line of the Check disk result window</extracomment>
        <translation>检查在结束前被停止；列表中为此前发现的问题。</translation>
    </message>
    <message id="62212">
        <source>%1 damaged files exported to %2, each with ".damaged" added to its name.</source>
        <extracomment>Message after exporting damaged files; %1 = count, %2 = folder</extracomment>
        <translation>已将 %1 个损坏的文件导出到 %2，文件名后加上“.damaged”。</translation>
    </message>
    <message id="62213">
        <source>%1 files read; %2 problems found.</source>
        <extracomment>Line of the Check disk result window; %1 = files, %2 = problems</extracomment>
        <translation>已读取 %1 个文件；发现 %2 个问题。</translation>
    </message>
    <message id="62214">
        <source>Close</source>
        <extracomment>Button of the Check disk result window</extracomment>
        <translation>关闭</translation>
    </message>
    <message id="62215">
        <source>The disk was checked: %1 file read, no problems found.</source>
        <extracomment>The same as 62210 for a count of one; %1 = 1</extracomment>
        <translation>U盘检查完毕：已读取 %1 个文件，未发现问题。</translation>
    </message>
    <message id="62216">
        <source>%1 damaged file exported to %2, with ".damaged" added to its name.</source>
        <extracomment>The same as 62212 for a count of one; %1 = 1, %2 = folder</extracomment>
        <translation>已将 %1 个损坏的文件导出到 %2，文件名后加上“.damaged”。</translation>
    </message>
    <message id="62217">
        <source>%1 file read; %2 problems found.</source>
        <extracomment>The same as 62213 for one file; %1 = 1, %2 = problems</extracomment>
        <translation>已读取 %1 个文件；发现 %2 个问题。</translation>
    </message>
    <message id="62218">
        <source>%1 files read; %2 problem found.</source>
        <extracomment>The same as 62213 for one problem; %1 = files, %2 = 1</extracomment>
        <translation>已读取 %1 个文件；发现 %2 个问题。</translation>
    </message>
    <message id="62219">
        <source>%1 file read; %2 problem found.</source>
        <extracomment>The same as 62213 for one file and one problem; %1 = 1, %2 = 1</extracomment>
        <translation>已读取 %1 个文件；发现 %2 个问题。</translation>
    </message>
    <message id="63001">
        <source>%1 exists already in this folder of the private area. Replace it with the file from this computer?</source>
        <extracomment>Asked before an import replaces an entry of the same name; %1 = the entry's path in the private area</extracomment>
        <translation>私密区的此文件夹中已存在 %1。要用本机上的文件替换它吗？</translation>
    </message>
    <message id="63002">
        <source>Do the same for the rest of this import</source>
        <extracomment>Check box under the import's replace question</extracomment>
        <translation>对本次导入的其余项目执行相同操作</translation>
    </message>
    <message id="63003">
        <source>In the private area: %1</source>
        <extracomment>Line of the replace question; %1 = the stored entry's size, or 'a folder'</extracomment>
        <translation>私密区中：%1</translation>
    </message>
    <message id="63004">
        <source>On this computer: %1</source>
        <extracomment>Line of the replace question; %1 = the local file's size and modification time</extracomment>
        <translation>本机上：%1</translation>
    </message>
    <message id="63005">
        <source>%1, modified %2</source>
        <extracomment>Size and modification time of the local file in the replace question; %1 = size, %2 = date and time</extracomment>
        <translation>%1，修改于 %2</translation>
    </message>
    <message id="63006">
        <source>a folder</source>
        <extracomment>Stands for a size in the replace question when the entry is a folder</extracomment>
        <translation>文件夹</translation>
    </message>
    <message id="63007">
        <source>left alone: an entry of that name exists in the private area</source>
        <extracomment>Reason of a local file skipped at the import's replace question</extracomment>
        <translation>未导入：私密区中已有同名条目</translation>
    </message>
    <message id="63008">
        <source>%1 did not come in whole, so it replaced nothing: it was stored as %2</source>
        <extracomment>An imported folder that lost a file on the way is kept beside the old entry; %1 = local path, %2 = stored name</extracomment>
        <translation>%1 未能完整导入，因此没有替换任何条目：已存为 %2</translation>
    </message>
    <message id="63009">
        <source>%1 was stored as %2</source>
        <extracomment>An imported entry kept beside an entry of the same name; %1 = local path, %2 = stored name</extracomment>
        <translation>%1 已存为 %2</translation>
    </message>
    <message id="63010">
        <source>Delete</source>
        <extracomment>Caption of the list of entries a delete is about to remove</extracomment>
        <translation>删除</translation>
    </message>
    <message id="63011">
        <source>Delete the listed entries from the private area? This cannot be undone.</source>
        <extracomment>Last question before a delete</extracomment>
        <translation>要从私密区中删除列出的条目吗？此操作无法撤销。</translation>
    </message>
    <message id="63012">
        <source>Delete</source>
        <extracomment>Button that deletes the listed entries (the list's OK and the last question's)</extracomment>
        <translation>删除</translation>
    </message>
    <message id="63013">
        <source>The import has finished. %1 entry was imported; these were left out:</source>
        <extracomment>The same as 62002 for a count of one; %1 = 1</extracomment>
        <translation>导入已完成。已导入 %1 项；以下各项未导入：</translation>
    </message>
    <message id="63014">
        <source>The import was cancelled. %1 entry was imported and saved; these were not imported:</source>
        <extracomment>The same as 62003 for a count of one; %1 = 1</extracomment>
        <translation>导入已取消。已导入并保存 %1 项；以下各项未导入：</translation>
    </message>
    <message id="63015">
        <source>The export has finished. %1 entry was exported; these were not:</source>
        <extracomment>The same as 62009 for a count of one; %1 = 1</extracomment>
        <translation>导出已完成。已导出 %1 项；以下各项未导出：</translation>
    </message>
    <message id="63016">
        <source>The export was cancelled. %1 entry was exported; the file being written was removed. These were not exported:</source>
        <extracomment>The same as 62010 for a count of one; %1 = 1</extracomment>
        <translation>导出已取消。已导出 %1 项；正在写入的文件已删除。以下各项未导出：</translation>
    </message>
    <message id="63017">
        <source>Select</source>
        <extracomment>The file picker's Select button</extracomment>
        <translation>选择</translation>
    </message>
    <message id="63018">
        <source>Disk image </source>
        <extracomment>Prefix of a disk-list entry that is an image file rather than a USB disk (must hold no colon)</extracomment>
        <translation>磁盘映像 </translation>
    </message>
    <message id="63019">
        <source>The password of %1</source>
        <extracomment>Line at the top of the password dialog; %1 = the disk as the disk list names it, e.g. (H:) demo.img 64 MiB</extracomment>
        <translation>%1 的密码</translation>
    </message>
    <message id="63020">
        <source>%1 (browse only)</source>
        <extracomment>Main window title when the disk is opened for browsing and export only; %1 = the usual title</extracomment>
        <translation>%1（仅浏览）</translation>
    </message>
    <message id="63021">
        <source>%1 is mounted at %2.</source>
        <extracomment>Line after the disk-in-use messages, one per mounted part of the disk; %1 = the partition, %2 = its mount point</extracomment>
        <translation>%1 挂载在 %2。</translation>
    </message>
    <message id="63051">
        <source>Copy</source>
        <extracomment>Context-menu item that puts the selected entries on the clipboard as files</extracomment>
        <translation>复制(&amp;C)</translation>
    </message>
    <message id="63052">
        <source>Paste</source>
        <extracomment>Context-menu item that imports the files on the clipboard into the open folder</extracomment>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message id="63053">
        <source>Open</source>
        <extracomment>Context-menu item that opens a file with the desktop's application for its kind</extracomment>
        <translation>打开(&amp;K)</translation>
    </message>
    <message id="63054">
        <source>The file opens from a read-only copy in a private temporary folder. Changes made there are not saved back to the disk: to keep them, save the file elsewhere and import it.</source>
        <extracomment>Said once per run, at the first Open of a file</extracomment>
        <translation>文件从私有临时文件夹中的只读副本打开。在那里所做的更改不会保存回磁盘：如需保留，请将文件另存到其他位置，再导入。</translation>
    </message>
    <message id="63055">
        <source>No program of this computer could open %1.</source>
        <extracomment>Open found no application; %1 = the file's name</extracomment>
        <translation>本机没有能打开 %1 的程序。</translation>
    </message>
    <message id="63101">
        <source>Name</source>
        <extracomment>Details view: the name column</extracomment>
        <translation>名称</translation>
    </message>
    <message id="63102">
        <source>Size</source>
        <extracomment>Details view and find results: the size column</extracomment>
        <translation>大小</translation>
    </message>
    <message id="63103">
        <source>Kind</source>
        <extracomment>Details view and find results: the kind column</extracomment>
        <translation>类型</translation>
    </message>
    <message id="63104">
        <source>Entries</source>
        <extracomment>Details view: a folder's number of entries</extracomment>
        <translation>项数</translation>
    </message>
    <message id="63105">
        <source>Folder</source>
        <extracomment>Kind of a folder</extracomment>
        <translation>文件夹</translation>
    </message>
    <message id="63106">
        <source>File</source>
        <extracomment>Kind of a file without an extension</extracomment>
        <translation>文件</translation>
    </message>
    <message id="63107">
        <source>%1 file</source>
        <extracomment>Kind of a file; %1 = its extension in capitals (TXT)</extracomment>
        <translation>%1 文件</translation>
    </message>
    <message id="63108">
        <source>&amp;View</source>
        <extracomment>Main menu: the View menu</extracomment>
        <translation>查看(&amp;V)</translation>
    </message>
    <message id="63109">
        <source>&amp;Icons</source>
        <extracomment>View menu: the icon view</extracomment>
        <translation>图标(&amp;I)</translation>
    </message>
    <message id="63110">
        <source>&amp;Details</source>
        <extracomment>View menu: the details view</extracomment>
        <translation>详细信息(&amp;D)</translation>
    </message>
    <message id="63111">
        <source>&amp;Filter Folder</source>
        <extracomment>View menu: the filter field of the open folder</extracomment>
        <translation>筛选文件夹(&amp;F)</translation>
    </message>
    <message id="63112">
        <source>Find in Di&amp;sk...</source>
        <extracomment>View menu: searching every folder's names</extracomment>
        <translation>在磁盘中查找(&amp;S)...</translation>
    </message>
    <message id="63113">
        <source>Show names containing...</source>
        <extracomment>Placeholder of the filter field above the file list</extracomment>
        <translation>显示名称包含以下文字的项...</translation>
    </message>
    <message id="63114">
        <source>Close the filter (Esc)</source>
        <extracomment>Tool tip of the filter field's close button</extracomment>
        <translation>关闭筛选（Esc）</translation>
    </message>
    <message id="63115">
        <source>Find in Disk</source>
        <extracomment>Title of the find window</extracomment>
        <translation>在磁盘中查找</translation>
    </message>
    <message id="63116">
        <source>&amp;Name contains:</source>
        <extracomment>Label of the find window's search field</extracomment>
        <translation>名称包含(&amp;N)：</translation>
    </message>
    <message id="63117">
        <source>Path</source>
        <extracomment>Find results: the path column</extracomment>
        <translation>路径</translation>
    </message>
    <message id="63118">
        <source>Show in &amp;Folder</source>
        <extracomment>Find window: opens the found entry's folder and selects it</extracomment>
        <translation>在文件夹中显示(&amp;F)</translation>
    </message>
    <message id="63119">
        <source>Entries found: %1</source>
        <extracomment>Find window: the number of results; %1 = the count</extracomment>
        <translation>找到 %1 项</translation>
    </message>
    <message id="63120">
        <source>Export and Delete take entries of one folder at a time.</source>
        <extracomment>Find window: shown when the selected results lie in several folders</extracomment>
        <translation>导出和删除一次只能处理同一文件夹中的项。</translation>
    </message>
    <message id="63121">
        <source>Close</source>
        <extracomment>Find window: its close button</extracomment>
        <translation>关闭</translation>
    </message>
</context>
</TS>
