// The save-to dialog: the user picks the folder of the computer that an
// export writes into.  Its drive box offers the home folder and the
// computer's own (not removable) volumes; the folder list browses below
// them, Back climbs one level (never above "/"), and OK returns the folder
// shown.
#ifndef TOVEK_TRANSFERS_SAVE_TO_DIALOG_H_
#define TOVEK_TRANSFERS_SAVE_TO_DIALOG_H_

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
class QPlainTextEdit;

namespace tovek {

class SaveToDialog : public QDialog {
  Q_OBJECT

 public:
  // roots: the drive box's entries; by default tovek::SaveTargetRoots().
  explicit SaveToDialog(QWidget* parent = nullptr);
  SaveToDialog(const QStringList& roots, QWidget* parent);

  // The names the export will write, shown read-only; set before running.
  void SetNamesText(const QString& names);
  // Folders never offered as a destination (the local mirror): left out of
  // the drive box and of every listing.
  void SetExcludedPaths(const QStringList& excluded);
  // After OK: the folder that was shown.
  const QString& Destination() const { return destination_; }
  // 1 folders and files, 3 folders only, 2 files only.
  int ViewMode() const { return view_mode_; }

  void ShowFolder(const QString& path);
  void FillFolderList(const QString& path);
  void OpenSelectedFolder();
  void GoToParent();
  void OnDriveChanged(int index);
  void OnViewModeChanged(int index);
  void OnNewFolder();

  QComboBox* DriveBox() const { return drives_; }
  QComboBox* ViewModeBox() const { return view_box_; }
  QListWidget* FolderList() const { return list_; }
  QLineEdit* DestinationField() const { return destination_edit_; }
  IconButton* BackButton() const { return back_; }
  IconButton* NewFolderButton() const { return new_folder_; }
  IconButton* OkButton() const { return ok_; }
  IconButton* CancelButton() const { return cancel_; }
  QStringList ListNames() const;

 public slots:
  void accept() override;
  // Esc, the close box and Cancel ask first (not while the program ends).
  void reject() override;

 private:
  tovek::LocalFolderMoves Moves();
  void Build(const QStringList& roots);

  bool Excluded(const QString& path) const;

  LanguageResources lang_;
  QStringList excluded_;
  int view_mode_ = 1;
  QString destination_;
  QString shown_folder_;  // the folder the list shows
  IconButton* ok_ = nullptr;
  IconButton* cancel_ = nullptr;
  IconButton* back_ = nullptr;
  IconButton* new_folder_ = nullptr;
  QComboBox* drives_ = nullptr;
  QComboBox* view_box_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* destination_edit_ = nullptr;
  QPlainTextEdit* names_ = nullptr;
  QLabel* drive_label_ = nullptr;
  QLabel* view_label_ = nullptr;
  QLabel* destination_label_ = nullptr;
  QLabel* names_label_ = nullptr;
  QGroupBox* group_ = nullptr;
};

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_SAVE_TO_DIALOG_H_
