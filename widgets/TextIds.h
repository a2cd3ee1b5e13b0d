// The numbers of the texts in the language tables (resources/EngRes.ts and
// ChineseRes.ts), by name: code asks LanguageResources::Text for kText...,
// never for a bare number.  Grouped and ordered as the tables are.
#ifndef TOVEK_WIDGETS_TEXT_IDS_H_
#define TOVEK_WIDGETS_TEXT_IDS_H_

namespace tovek {

// Password dialog, message boxes, drive list, status bar.
inline constexpr int kTextPasswordOk = 2463;
inline constexpr int kTextPasswordCancel = 2464;
inline constexpr int kTextMessageCaption = 2465;
// A table entry of its own, far from kTextPasswordHint (33201); rewording one leaves the other as
// it was.
inline constexpr int kTextPasswordHintTail = 2500;
inline constexpr int kTextDiskEntryPrefix = 2611;
// FreeSpaceText returns only the amount and its unit, such as "2.0 GiB", so any words around it
// have to come from a table text.
inline constexpr int kTextFreeSpaceLabel = 2612;
inline constexpr int kTextNameTaken = 2613;
// Easily mixed up with kTextFailedActivityLog (62109), which belongs to the reasons given for a
// single entry that was not transferred.
inline constexpr int kTextActivityLogFailed = 2614;

// Shared buttons and captions.
inline constexpr int kTextPickerCancel = 10401;
inline constexpr int kTextAboutCopyright = 10801;
inline constexpr int kTextOk = 12001;
// The password dialog (2464) and the picker (10401) have their own Cancel entries, so rewording
// this one changes neither of them.
inline constexpr int kTextCancel = 12101;
inline constexpr int kTextSaveToCaption = 19201;
inline constexpr int kTextContactLink = 26501;
inline constexpr int kTextAboutCaption = 26601;

// Busy texts.
inline constexpr int kTextBusyReadingStore = 27001;
// More busy texts stand in later groups, for instance 29501, 32101, 32501 and 37201, so they
// cannot be recognised by a range of numbers. The wait window passes the message it is given
// through BusyLabel with the tick count, which makes the moving dots.
inline constexpr int kTextBusyClearingMirror = 27101;
inline constexpr int kTextBusyExportingWholeStore = 27201;

// Folder-name dialog.
inline constexpr int kTextFolderNameLabel = 27701;
inline constexpr int kTextNewFolder = 27801;
inline constexpr int kTextEmptyName = 27901;

// Save-to dialog.
inline constexpr int kTextSaveToDriveLabel = 28101;
inline constexpr int kTextSaveToFoldersGroup = 28201;
inline constexpr int kTextSaveToDestinationLabel = 28301;
inline constexpr int kTextSaveToNamesLabel = 28401;
inline constexpr int kTextSaveToViewLabel = 28501;
inline constexpr int kTextViewFoldersAndFiles = 28601;
inline constexpr int kTextViewFoldersOnly = 28701;
inline constexpr int kTextViewFilesOnly = 28801;
inline constexpr int kTextSaveToFolderNotCreated = 28901;

// Drive dialog.
inline constexpr int kTextSelectDiskCaption = 29001;
// No disk selected and no disk found are separate cases with a number each. kTextNoDiskChosen
// (61005) in the start-up group is a third entry, despite the similar name.
inline constexpr int kTextNoDiskSelected = 29301;
inline constexpr int kTextNoDiskFound = 29302;

// Main window, import and export.
inline constexpr int kTextBusyExportingFiles = 29501;
inline constexpr int kTextAboutProduct = 30801;
inline constexpr int kTextTrayTip = 30901;
inline constexpr int kTextNoSelection = 31001;
inline constexpr int kTextFolderWithoutNode = 31101;
inline constexpr int kTextImportQuestion = 31201;
inline constexpr int kTextImportCancelled = 31301;
inline constexpr int kTextExportFinished = 31601;
inline constexpr int kTextImportFinished = 31701;
inline constexpr int kTextWholeStoreNames = 31801;
inline constexpr int kTextWholeStoreNotice = 31901;
inline constexpr int kTextBusySumming = 32101;
inline constexpr int kTextEntryWithoutNode = 32201;
// Lack of room has several texts: this one for the import, 62007 among the transfer messages, and
// 62101 as the reason for a single entry.
inline constexpr int kTextImportNoRoom = 32401;
inline constexpr int kTextBusyImporting = 32501;
inline constexpr int kTextBusyMeasuring = 32601;
inline constexpr int kTextImportStoppedByDisk = 32701;
inline constexpr int kTextBusySaving = 32801;
inline constexpr int kTextBusyRefreshing = 32901;
inline constexpr int kTextExportOneQuestion = 33001;

// Password dialog.
inline constexpr int kTextPasswordLabel = 33101;
inline constexpr int kTextPasswordHint = 33201;
inline constexpr int kTextRequiredMark = 33301;
inline constexpr int kTextPasswordCaption = 33401;
inline constexpr int kTextWrongPassword = 33501;

// Links, main window buttons and caption.
inline constexpr int kTextHomePageLink = 33601;
// The numbers follow no fixed step: 33602 comes directly after 33601, while the next link is
// 33701. Use the names and do not work out one number from another.
inline constexpr int kTextLinkOpenFailed = 33602;
inline constexpr int kTextMailLink = 33701;
inline constexpr int kTextExport = 33801;
inline constexpr int kTextImport = 33901;
// Belongs to the main window's buttons. The lists use kTextListDelete (34501) and the delete
// confirmation kTextDeleteButton (63012), so a new wording for all three means three entries in
// each table.
inline constexpr int kTextDelete = 34001;
inline constexpr int kTextMainWindowCaption = 34101;

// Import list, path list and file picker.
inline constexpr int kTextEditGroup = 34201;
inline constexpr int kTextConfirmGroup = 34301;
inline constexpr int kTextAdd = 34401;
inline constexpr int kTextListDelete = 34501;
inline constexpr int kTextFilesGroup = 34601;
inline constexpr int kTextImportListCaption = 34701;
// Not the same as kTextColumnName (63101), which heads the details view. The path heading is
// repeated in the same way: 34901 here, 62203 for the disk check and 63117 for find.
inline constexpr int kTextNameColumn = 34801;
inline constexpr int kTextPathColumn = 34901;
inline constexpr int kTextListEmpty = 35001;
inline constexpr int kTextListTooLong = 35101;
inline constexpr int kTextListHoldsFolder = 35201;
// This is the message of the lists and the picker; kTextNoSelection (31001) is the one in the main
// window's group.
inline constexpr int kTextNothingSelected = 35301;
inline constexpr int kTextPickerNamesLabel = 35701;
inline constexpr int kTextPickerDriveLabel = 36101;
inline constexpr int kTextPickerCaption = 36301;
inline constexpr int kTextBack = 36401;
inline constexpr int kTextBusyOpeningStore = 37201;
inline constexpr int kTextEntriesDeleted = 40701;
inline constexpr int kTextSplashTitle = 40901;

// Operation list and save-to questions.
inline constexpr int kTextOperationCaption = 48001;
inline constexpr int kTextOperationQuestion = 48101;
inline constexpr int kTextSaveToCancelQuestion = 48201;

// Names and local folders.
inline constexpr int kTextForbiddenCharacter = 52001;
// The save-to dialog has its own entry for a folder that was not created,
// kTextSaveToFolderNotCreated (28901).
inline constexpr int kTextLocalFolderNotCreated = 52101;

// Store failures, start-up and the main window's commands.
inline constexpr int kTextStoreUnreadable = 61001;
inline constexpr int kTextStoreFolderRefused = 61002;
inline constexpr int kTextSingleExportFailed = 61003;
inline constexpr int kTextSaveFailed = 61004;
inline constexpr int kTextNoDiskChosen = 61005;
inline constexpr int kTextDiskInUseReadOnly = 61006;
// A disk in use has two texts, told apart by what follows: 61006 for going on read-only, this one
// for ending. The text has to match the course the caller really takes.
inline constexpr int kTextDiskInUseEnds = 61007;
inline constexpr int kTextStoreDamaged = 61008;
inline constexpr int kTextLostEntries = 61031;
// The form for a count of one. Here it is the plural's number plus one, but that is no rule: the
// check's 62210 pairs with 62215 and the import's 62002 with 63013. Pick the form by name, never
// by adding to the plural.
inline constexpr int kTextLostEntriesOne = 61032;
inline constexpr int kTextSelectedCount = 61201;
inline constexpr int kTextBlankName = 61202;
inline constexpr int kTextDotName = 61203;
inline constexpr int kTextNameTooLong = 61204;
inline constexpr int kTextDeleteNotSaved = 61205;
inline constexpr int kTextRename = 61206;
inline constexpr int kTextRenameRefused = 61207;
inline constexpr int kTextChangeNotSaved = 61208;

// Transfers: stop, left-out lists, export destination and replace question.
inline constexpr int kTextStopping = 62001;
inline constexpr int kTextImportPartly = 62002;
inline constexpr int kTextImportStoppedByUser = 62003;
inline constexpr int kTextLeftOutLine = 62004;
inline constexpr int kTextMoreLeftOut = 62005;
inline constexpr int kTextNotStarted = 62006;
inline constexpr int kTextDestinationFull = 62007;
inline constexpr int kTextMirrorDestination = 62008;
inline constexpr int kTextExportPartly = 62009;
inline constexpr int kTextExportStoppedByUser = 62010;
inline constexpr int kTextRenamedLine = 62011;
inline constexpr int kTextBadDestination = 62012;
// Importing has its own versions of some texts in this group: the question (63001), apply to all
// (63002), the skipped line (63007) and the renamed line (63009). Replace, Skip and Keep both have
// only the one entry each.
inline constexpr int kTextExistingQuestion = 62013;
inline constexpr int kTextReplace = 62014;
inline constexpr int kTextSkip = 62015;
inline constexpr int kTextKeepBoth = 62016;
inline constexpr int kTextApplyToAll = 62017;
inline constexpr int kTextSkippedExisting = 62018;

// Why an entry was not transferred, by kind.
inline constexpr int kTextFailedNoRoom = 62101;
inline constexpr int kTextFailedName = 62102;
inline constexpr int kTextFailedLocalRead = 62103;
inline constexpr int kTextFailedLocalWrite = 62104;
inline constexpr int kTextFailedDamaged = 62105;
inline constexpr int kTextFailedGone = 62106;
inline constexpr int kTextFailedDisk = 62107;
inline constexpr int kTextFailedStopped = 62108;
inline constexpr int kTextFailedActivityLog = 62109;
// Stands in the middle of the failure reasons though its name says excluded, not failed. Code that
// treats 62101 to 62111 as one block of failures would count it among them.
inline constexpr int kTextExcludedDrop = 62110;
inline constexpr int kTextFailedContents = 62111;

// Check disk.
inline constexpr int kTextCheckingDisk = 62201;
inline constexpr int kTextCheckDiskTitle = 62202;
inline constexpr int kTextCheckPathColumn = 62203;
inline constexpr int kTextCheckProblemColumn = 62204;
inline constexpr int kTextCheckContentsDamaged = 62205;
inline constexpr int kTextCheckNoChecksum = 62206;
inline constexpr int kTextCheckUnreadable = 62207;
// The findings run from 62205 to here; the next number, 62209, is already a button, so a loop over
// them has to stop at this one.
inline constexpr int kTextCheckLeak = 62208;
inline constexpr int kTextCheckSaveButton = 62209;
inline constexpr int kTextCheckSound = 62210;
inline constexpr int kTextCheckStopped = 62211;
inline constexpr int kTextCheckSaved = 62212;
// Carries two counts, files and problems, and either can be one. That is why it has three singular
// forms, 62217 to 62219, where the sound and saved texts have one each.
inline constexpr int kTextCheckFound = 62213;
inline constexpr int kTextCheckClose = 62214;
// The counted check texts for a count of one.
inline constexpr int kTextCheckSoundOne = 62215;
inline constexpr int kTextCheckSavedOne = 62216;
// For 1 file with 4 problems this form fits, for 4 files with 1 problem the next one, and for 1
// and 1 kTextCheckFoundOneEach. Test for both being one first, or the 1 and 1 case is caught by
// this form.
inline constexpr int kTextCheckFoundOneFile = 62217;
inline constexpr int kTextCheckFoundOneProblem = 62218;
inline constexpr int kTextCheckFoundOneEach = 62219;

// The wait window: another job uses the store.
inline constexpr int kTextAnotherJobRuns = 62951;

// Importing over a taken name, and the delete confirmation.
inline constexpr int kTextImportExistingQuestion = 63001;
inline constexpr int kTextApplyToAllImport = 63002;
inline constexpr int kTextExistingInArea = 63003;
inline constexpr int kTextExistingOnComputer = 63004;
inline constexpr int kTextExistingModified = 63005;
inline constexpr int kTextExistingFolder = 63006;
inline constexpr int kTextSkippedExistingEntry = 63007;
inline constexpr int kTextNotWholeKeptBeside = 63008;
inline constexpr int kTextImportRenamedLine = 63009;
inline constexpr int kTextDeleteCaption = 63010;
inline constexpr int kTextDeleteQuestion = 63011;
inline constexpr int kTextDeleteButton = 63012;

// Counted messages for one entry, and the picker's select button.
inline constexpr int kTextImportPartlyOne = 63013;
// The plurals stand in the transfers group: 62003 goes with this one, 62009 with 63015 and 62010
// with 63016. A change of wording has to be made in both forms, and in each language table.
inline constexpr int kTextImportStoppedByUserOne = 63014;
inline constexpr int kTextExportPartlyOne = 63015;
inline constexpr int kTextExportStoppedByUserOne = 63016;
inline constexpr int kTextSelect = 63017;

// Start-up: the disk list, the password dialog, the title, a disk in use.
inline constexpr int kTextImagePrefix = 63018;
inline constexpr int kTextPasswordDiskLine = 63019;
inline constexpr int kTextBrowseOnlyTitle = 63020;
inline constexpr int kTextMountedAt = 63021;

// Handing entries to other programs: copy and paste, Open.
inline constexpr int kTextCopy = 63051;
inline constexpr int kTextPaste = 63052;
inline constexpr int kTextOpenFile = 63053;
inline constexpr int kTextOpenedCopyNotice = 63054;
inline constexpr int kTextOpenFailed = 63055;
// Details view, filter and find.
inline constexpr int kTextColumnName = 63101;
inline constexpr int kTextColumnSize = 63102;
inline constexpr int kTextColumnKind = 63103;
// The four column headings are numbered in one run, 63101 to 63104; the kinds that fill a column
// start right after, at 63105, so an index past the last column would fetch a kind's text.
inline constexpr int kTextColumnEntries = 63104;
inline constexpr int kTextKindFolder = 63105;
inline constexpr int kTextKindFile = 63106;
inline constexpr int kTextKindFileType = 63107;
inline constexpr int kTextViewMenu = 63108;
inline constexpr int kTextViewIcons = 63109;
inline constexpr int kTextViewDetails = 63110;
inline constexpr int kTextFindInFolder = 63111;
inline constexpr int kTextFindInDisk = 63112;
inline constexpr int kTextFilterPlaceholder = 63113;
inline constexpr int kTextFilterCloseTip = 63114;
inline constexpr int kTextFindCaption = 63115;
inline constexpr int kTextFindLabel = 63116;
inline constexpr int kTextFindColumnPath = 63117;
inline constexpr int kTextFindShowInFolder = 63118;
inline constexpr int kTextFindCount = 63119;
inline constexpr int kTextFindOneFolder = 63120;
// The highest number in this list. A new name needs an entry under the same number in both
// language tables. A gap here, such as 63022 to 63050, does not show that a number is free, so
// look in the tables before taking one.
inline constexpr int kTextFindClose = 63121;

}  // namespace tovek

#endif  // TOVEK_WIDGETS_TEXT_IDS_H_
