// The numbers of the program's own icons (resources/icons/NUMBER.svg, drawn
// by AppIcon and IconButton::SetIcon) and pictures, by name.
#ifndef TOVEK_WIDGETS_ICON_IDS_H_
#define TOVEK_WIDGETS_ICON_IDS_H_

namespace tovek {

inline constexpr int kIconProgram = 128;           // main window, about box
inline constexpr int kIconCancel = 130;            // Cancel buttons
inline constexpr int kIconDiskDialog = 131;        // drive and password dialogs
inline constexpr int kIconAdd = 135;               // import list: Add
inline constexpr int kIconBack = 136;              // Back
inline constexpr int kIconSaveTo = 137;            // save-to dialog
inline constexpr int kIconFilePicker = 139;        // file picker
inline constexpr int kIconDelete = 146;            // Delete
inline constexpr int kIconExport = 148;            // Export
inline constexpr int kIconImport = 149;            // Import
inline constexpr int kIconNewFolder = 152;         // New Folder
inline constexpr int kIconListDialog = 153;        // import list, operation list
inline constexpr int kIconAbout = 155;             // about box
inline constexpr int kIconFolderNameDialog = 158;  // folder-name dialog
inline constexpr int kIconTray = 161;              // notification-area icon
inline constexpr int kIconOk = 162;                // OK buttons

// Pictures (resources/pictures, drawn by AppPicture).
inline constexpr int kPictureSplash = 129;
inline constexpr int kPictureBanner = 165;

}  // namespace tovek

#endif  // TOVEK_WIDGETS_ICON_IDS_H_
