// The numbers of the texts the transfer dialogs and flows show, by name.
// The texts themselves are in resources/ChineseRes.ts and EngRes.ts.
#ifndef TOVEK_TRANSFERS_TRANSFER_TEXTS_H_
#define TOVEK_TRANSFERS_TRANSFER_TEXTS_H_

namespace tovek::text {

// Shared.
inline constexpr int kOk = 12001;
inline constexpr int kCancel = 12101;
inline constexpr int kPickerCancel = 10401;
inline constexpr int kBack = 36401;
inline constexpr int kFilesGroup = 34601;
inline constexpr int kNameColumn = 34801;
inline constexpr int kPathColumn = 34901;
inline constexpr int kListEmpty = 35001;
inline constexpr int kListTooLong = 35101;

// Import.
inline constexpr int kImportQuestion = 31201;
inline constexpr int kImportCancelled = 31301;
inline constexpr int kNoRoom = 32401;
inline constexpr int kImporting = 32501;
inline constexpr int kMeasuring = 32601;
inline constexpr int kImportStoppedByDisk = 32701;
inline constexpr int kSaving = 32801;
inline constexpr int kImportFinished = 31701;
inline constexpr int kSaveFailed = 61004;

// Import list dialog.
inline constexpr int kEditGroup = 34201;
inline constexpr int kConfirmGroup = 34301;
inline constexpr int kAdd = 34401;
inline constexpr int kDelete = 34501;
inline constexpr int kImportListCaption = 34701;
inline constexpr int kListHoldsFolder = 35201;
inline constexpr int kNothingSelected = 35301;

// File picker.
inline constexpr int kDriveLabel = 36101;
inline constexpr int kNamesLabel = 35701;
inline constexpr int kPickerCaption = 36301;

// Operation list dialog.
inline constexpr int kOperationCaption = 48001;
inline constexpr int kOperationQuestion = 48101;
inline constexpr int kDeleteCaption = 63010;
inline constexpr int kDeleteQuestion = 63011;
inline constexpr int kDeleteButton = 63012;

// Export.
inline constexpr int kSumming = 32101;
inline constexpr int kDeleting = 34501;
inline constexpr int kExporting = 29501;
inline constexpr int kWholeSizing = 32601;
inline constexpr int kWholeExporting = 27201;
inline constexpr int kNoNode = 32201;
inline constexpr int kExportFinished = 31601;
inline constexpr int kWholeStoreNames = 31801;
inline constexpr int kWholeStoreNotice = 31901;
inline constexpr int kExportQuestion = 33001;
inline constexpr int kSingleExportFailed = 61003;

// Added for the transfer jobs and their reports.
inline constexpr int kStopping = 62001;
inline constexpr int kImportPartly = 62002;
inline constexpr int kImportStoppedByUser = 62003;
inline constexpr int kLeftOutLine = 62004;
inline constexpr int kMoreLeftOut = 62005;
inline constexpr int kNotStarted = 62006;
inline constexpr int kDestinationFull = 62007;
inline constexpr int kMirrorDestination = 62008;
inline constexpr int kExportPartly = 62009;
inline constexpr int kExportStoppedByUser = 62010;
inline constexpr int kRenamedLine = 62011;
inline constexpr int kBadDestination = 62012;
inline constexpr int kExistingQuestion = 62013;
inline constexpr int kReplace = 62014;
inline constexpr int kSkip = 62015;
inline constexpr int kKeepBoth = 62016;
inline constexpr int kApplyToAll = 62017;
inline constexpr int kSkippedExisting = 62018;

// Texts with a count: the same sentence for one entry.
inline constexpr int kImportPartlyOne = 63013;
inline constexpr int kImportStoppedByUserOne = 63014;
inline constexpr int kExportPartlyOne = 63015;
inline constexpr int kExportStoppedByUserOne = 63016;
// The text for count: one_id when it is 1, many_id otherwise.
inline constexpr int CountText(long long count, int one_id, int many_id) {
  return count == 1 ? one_id : many_id;
}

// The file picker's Select button.
inline constexpr int kSelect = 63017;

// The replace question's facts and the import's name question.
inline constexpr int kImportExistingQuestion = 63001;
inline constexpr int kApplyToAllImport = 63002;
inline constexpr int kExistingInArea = 63003;
inline constexpr int kExistingOnComputer = 63004;
inline constexpr int kExistingModified = 63005;
inline constexpr int kExistingFolder = 63006;
inline constexpr int kSkippedExistingEntry = 63007;
inline constexpr int kNotWholeKeptBeside = 63008;
inline constexpr int kImportRenamedLine = 63009;

// Why an entry was not transferred, one text per kind of failure.
inline constexpr int kFailedNoRoom = 62101;
inline constexpr int kFailedName = 62102;
inline constexpr int kFailedLocalRead = 62103;
inline constexpr int kFailedLocalWrite = 62104;
inline constexpr int kFailedDamaged = 62105;
inline constexpr int kFailedGone = 62106;
inline constexpr int kFailedDisk = 62107;
inline constexpr int kFailedStopped = 62108;
inline constexpr int kFailedActivityLog = 62109;
inline constexpr int kExcludedDrop = 62110;
inline constexpr int kFailedContents = 62111;

// Check disk.
inline constexpr int kCheckingDisk = 62201;
inline constexpr int kCheckDiskTitle = 62202;
inline constexpr int kCheckPathColumn = 62203;
inline constexpr int kCheckProblemColumn = 62204;
inline constexpr int kCheckContentsDamaged = 62205;
inline constexpr int kCheckNoChecksum = 62206;
inline constexpr int kCheckUnreadable = 62207;
inline constexpr int kCheckLeak = 62208;
inline constexpr int kCheckSaveButton = 62209;
inline constexpr int kCheckSound = 62210;
inline constexpr int kCheckStopped = 62211;
inline constexpr int kCheckSaved = 62212;
inline constexpr int kCheckFound = 62213;
inline constexpr int kCheckClose = 62214;

}  // namespace tovek::text

#endif  // TOVEK_TRANSFERS_TRANSFER_TEXTS_H_
