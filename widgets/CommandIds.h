// The command numbers of the main window, as the menu tables and the
// language tables know them; code names them by these constants.
#ifndef TOVEK_WIDGETS_COMMAND_IDS_H_
#define TOVEK_WIDGETS_COMMAND_IDS_H_

namespace tovek::cmd {
inline constexpr int kBack = 1001;
inline constexpr int kNewFolder = 1002;
inline constexpr int kShowWindow = 32784;
inline constexpr int kHideWindow = 32785;
inline constexpr int kExit = 32786;
inline constexpr int kRefresh = 32787;
inline constexpr int kExport = 32788;
inline constexpr int kImport = 32789;
inline constexpr int kDelete = 32790;
inline constexpr int kWholeExport = 32791;
// The metadata and contents check of the disk (the U-disk menu).
inline constexpr int kCheckDisk = 32792;
inline constexpr int kAbout = 32795;
inline constexpr int kChinese = 32815;
inline constexpr int kEnglish = 32816;
inline constexpr int kSysAbout = 16;
// Has no number of its own in the menus: opening the selected list entry
// (Enter), as a double click does.
inline constexpr int kOpen = 1;
// Renaming the selected list entry in place (F2).
inline constexpr int kRename = 2;
// Handing the selected list entries to other programs: Copy (Ctrl+C) puts
// them on the clipboard as files, Paste (Ctrl+V) imports the clipboard's
// files into the open folder, Open File (Ctrl+O) opens a file with the
// desktop's application.
inline constexpr int kCopy = 21;
inline constexpr int kPaste = 22;
inline constexpr int kOpenFile = 23;
}  // namespace tovek::cmd

#endif  // TOVEK_WIDGETS_COMMAND_IDS_H_
