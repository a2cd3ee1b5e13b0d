// The file picker: the user picks local files (folders are not stopped
// here) to import.  Its drive box offers the home folder and the computer's
// own volumes, never the disk being worked on nor the local mirror; the
// folder list browses below them with several items selectable, the path
// field shows the folder with a trailing "/", and Select gives back the
// full paths of the selected items.
#ifndef TOVEK_TRANSFERS_FILE_PICKER_DIALOG_H_
#define TOVEK_TRANSFERS_FILE_PICKER_DIALOG_H_

#include <QDialog>
#include <QString>
#include <QStringList>

#include "transfers/LocalListWidget.h"
#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
}  // namespace tovek
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace tovek {

class FilePickerDialog : public QDialog {
  Q_OBJECT

 public:
  // roots: the drive box's entries.  excluded: resolved paths never listed
  // (the disk's image or device, the local mirror folder).
  FilePickerDialog(const QStringList& roots, const QStringList& excluded,
                   QWidget* parent = nullptr);

  // After OK: the picked full paths in list order; may be empty.
  const QStringList& Picked() const { return picked_; }

  // Opens folder (where the last pick was) when it is a folder below one
  // of the roots and not excluded; otherwise the picker stays where it is.
  void OpenAt(const QString& folder);
  void ShowFolder(const QString& path);
  void FillFolderList(const QString& path);
  void OpenSelectedFolder();
  void GoToParent();
  void OnDriveChanged(int index);
  void OnSelectionChanged();
  // Builds the picked list from the selection and closes with OK.
  void Select();

  QComboBox* DriveBox() const { return drives_; }
  QListWidget* FolderList() const { return list_; }
  QLineEdit* PathField() const { return path_edit_; }
  QLineEdit* NamesField() const { return names_edit_; }
  IconButton* BackButton() const { return back_; }
  IconButton* SelectButton() const { return select_; }
  IconButton* CancelButton() const { return cancel_; }
  QStringList ListNames() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  tovek::LocalFolderMoves Moves();
  LanguageResources lang_;
  QStringList excluded_;
  QStringList picked_;
  QComboBox* drives_ = nullptr;
  IconButton* select_ = nullptr;
  IconButton* cancel_ = nullptr;
  IconButton* back_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* path_edit_ = nullptr;
  QLineEdit* names_edit_ = nullptr;
  QLabel* drive_label_ = nullptr;
  QLabel* path_label_ = nullptr;
  QLabel* names_label_ = nullptr;
  QGroupBox* group_ = nullptr;
};

}  // namespace tovek

// The picker's folder field: the folder followed by "/" ("/" stays "/").
QString PickerFolderText(const QString& folder);

#endif  // TOVEK_TRANSFERS_FILE_PICKER_DIALOG_H_
