/*
 * Lets the user browse to a folder of the computer and hands its path over on OK. The text of the
 * destination field is the current folder: browsing, view changes, New Folder and accept all start
 * from it, and FillFolderList is where the field, shown_folder_ and the list are brought into
 * step. Back, double click and the drive box go through a LocalFolderMoves made for each call,
 * which comes back to ShowFolder. Excluded paths are filtered from the drive box and from the
 * listings, and setting them refreshes both.
 */
#include "transfers/SaveToDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "widgets/FolderNameDialog.h"
#include "widgets/IconIds.h"
#include "widgets/LocalFolderListing.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ProgramEnd.h"
#include "widgets/ShellIcons.h"
#include "transfers/LocalListWidget.h"
#include "transfers/LocalVolumes.h"
#include "widgets/TextIds.h"

tovek::SaveToDialog::SaveToDialog(QWidget* parent) : QDialog(parent) {
  Build(tovek::SaveTargetRoots());
}

tovek::SaveToDialog::SaveToDialog(const QStringList& roots, QWidget* parent) : QDialog(parent) {
  Build(roots);
}

// Shared by both constructors, which differ only in where the roots come from. The widgets are
// made and laid out first, then given their texts, then filled, and the signals are connected
// last.
void tovek::SaveToDialog::Build(const QStringList& roots) {
  setObjectName(QStringLiteral("SaveToDialog"));
  drive_label_ = new QLabel(this);
  drives_ = new QComboBox(this);
  drives_->setObjectName(QStringLiteral("driveBox"));
  view_label_ = new QLabel(this);
  view_box_ = new QComboBox(this);
  view_box_->setObjectName(QStringLiteral("viewModeBox"));
  back_ = new tovek::IconButton(this);
  back_->setObjectName(QStringLiteral("backButton"));
  new_folder_ = new tovek::IconButton(this);
  new_folder_->setObjectName(QStringLiteral("newFolderButton"));
  group_ = new QGroupBox(this);
  list_ = new QListWidget(group_);
  list_->setObjectName(QStringLiteral("folderList"));
  list_->setViewMode(QListView::IconMode);
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setGridSize(QSize(96, 64));
  list_->setWordWrap(true);
  destination_label_ = new QLabel(this);
  destination_edit_ = new QLineEdit(this);
  destination_edit_->setObjectName(QStringLiteral("destinationField"));
  // Typed or pasted into, with local folders offered as it is typed; a
  // folder typed there is opened in the list by Return or on leaving the
  // field, and OK takes what the field holds.
  auto* folders = new QFileSystemModel(this);
  folders->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
  folders->setRootPath(QString());
  auto* completer = new QCompleter(folders, this);
  completer->setObjectName(QStringLiteral("destinationCompleter"));
  destination_edit_->setCompleter(completer);
  connect(destination_edit_, &QLineEdit::editingFinished, this, [this] {
    const QString typed = destination_edit_->text();
    // editingFinished also fires when the field merely loses focus, so a text equal to the folder
    // already listed is passed over instead of being read again. A text that is no folder, or is
    // excluded, leaves the list as it was.
    if (typed != shown_folder_ && QFileInfo(typed).isDir() && !Excluded(typed)) ShowFolder(typed);
  });
  names_label_ = new QLabel(this);
  names_ = new QPlainTextEdit(this);
  names_->setReadOnly(true);
  names_->setMaximumHeight(60);
  MakeOkCancelButtons(this, &ok_, &cancel_);
  back_->setAutoDefault(false);
  new_folder_->setAutoDefault(false);
  // Without auto-default, Enter does not press Back, New Folder or Cancel just because one of them
  // has the focus.
  cancel_->setAutoDefault(false);
  back_->setEnabled(false);

  auto* top = new QHBoxLayout;
  top->addWidget(drive_label_);
  top->addWidget(drives_, 1);
  top->addWidget(view_label_);
  top->addWidget(view_box_);
  top->addWidget(back_);
  top->addWidget(new_folder_);
  auto* group_layout = new QVBoxLayout(group_);
  group_layout->addWidget(list_);
  auto* fields = new QGridLayout;
  fields->addWidget(destination_label_, 0, 0);
  fields->addWidget(destination_edit_, 0, 1);
  fields->addWidget(names_label_, 1, 0, Qt::AlignTop);
  fields->addWidget(names_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(group_, 1);
  outer->addLayout(fields);
  outer->addLayout(buttons);
  resize(640, 460);

  lang_.Load();
  drive_label_->setText(lang_.Text(tovek::kTextSaveToDriveLabel));
  back_->setText(lang_.Text(tovek::kTextBack));
  new_folder_->setText(lang_.Text(tovek::kTextNewFolder));
  view_label_->setText(lang_.Text(tovek::kTextSaveToViewLabel));
  group_->setTitle(lang_.Text(tovek::kTextSaveToFoldersGroup));
  destination_label_->setText(lang_.Text(tovek::kTextSaveToDestinationLabel));
  names_label_->setText(lang_.Text(tovek::kTextSaveToNamesLabel));
  ok_->setText(lang_.Text(tovek::kTextOk));
  cancel_->setText(lang_.Text(tovek::kTextCancel));
  setWindowTitle(lang_.Text(tovek::kTextSaveToCaption));

  // The item text is the path itself and is read back through itemText, so it must stay a plain
  // path and not become a label.
  for (const QString& root : roots) drives_->addItem(GetShellIcons(root).normal, root);
  // The order of these entries must match kModes in OnViewModeChanged, which turns the index into
  // a view mode. Index 0 agrees with view_mode_ starting at 1.
  for (int id :
       {tovek::kTextViewFoldersAndFiles, tovek::kTextViewFoldersOnly, tovek::kTextViewFilesOnly})
    view_box_->addItem(lang_.Text(id));
  view_box_->setCurrentIndex(0);

  setWindowIcon(AppIcon(tovek::kIconSaveTo));
  back_->SetIcon(tovek::kIconBack);
  new_folder_->SetIcon(tovek::kIconNewFolder);
  // With no roots at all nothing is listed and the field stays empty.
  if (drives_->count() > 0) {
    drives_->setCurrentIndex(0);
    ShowFolder(drives_->itemText(0));
  }

  // activated reports only a choice made by the user, not setCurrentIndex. Code that changes the
  // drive itself, here and in SetExcludedPaths, therefore has to call ShowFolder too.
  connect(drives_, &QComboBox::activated, this, &tovek::SaveToDialog::OnDriveChanged);
  connect(view_box_, &QComboBox::activated, this, &tovek::SaveToDialog::OnViewModeChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OpenSelectedFolder(); });
  connect(back_, &QPushButton::clicked, this, &tovek::SaveToDialog::GoToParent);
  connect(new_folder_, &QPushButton::clicked, this, &tovek::SaveToDialog::OnNewFolder);
}

void tovek::SaveToDialog::SetNamesText(const QString& names) { names_->setPlainText(names); }

bool tovek::SaveToDialog::Excluded(const QString& path) const {
  return tovek::IsExcludedPath(path, excluded_);
}

void tovek::SaveToDialog::SetExcludedPaths(const QStringList& excluded) {
  excluded_.clear();
  // Each path is kept as written and, where it exists, with its links resolved, so a folder can be
  // matched under either name. If /home/u/m links to /data/m, both are stored. canonicalFilePath
  // is empty for a path that does not exist, and that must not enter the list.
  for (const QString& e : excluded) {
    excluded_ << QFileInfo(e).absoluteFilePath();
    const QString real = QFileInfo(e).canonicalFilePath();
    if (!real.isEmpty()) excluded_ << real;
  }
  // Counts down because removeItem moves the later entries up; counting upwards would skip the
  // entry after each one removed.
  for (int i = drives_->count() - 1; i >= 0; --i) {
    if (Excluded(drives_->itemText(i))) drives_->removeItem(i);
  }
  const QString shown = destination_edit_->text();
  // The drive box has been pruned by now, so its first entry is not an excluded one. Otherwise the
  // folder stays, but is listed again so that newly excluded entries disappear from it.
  if (Excluded(shown) && drives_->count() > 0) {
    drives_->setCurrentIndex(0);
    ShowFolder(drives_->itemText(0));
  } else {
    FillFolderList(shown);
  }
}

void tovek::SaveToDialog::ShowFolder(const QString& path) {
  // Override cursors form a stack, so each set needs its restore; a return added between the two
  // would leave the wait cursor on.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  FillFolderList(path);
  QGuiApplication::restoreOverrideCursor();
}

void tovek::SaveToDialog::FillFolderList(const QString& path) {
  destination_edit_->setText(path);
  // Set together with the field, so that the editingFinished handler can tell a newly typed path
  // from the one already listed.
  shown_folder_ = path;
  list_->clear();
  // View mode 2 shows files only, 3 folders only.
  const int mode = view_mode_;
  tovek::FillLocalList(list_, path,
                       tovek::OfferedEntries(path, excluded_, [mode](const tovek::LocalEntry& e) {
                         // Mode 1 passes both tests and keeps everything; mode 2 drops the
                         // folders, mode 3 the files.
                         return e.folder ? mode != 2 : mode != 3;
                       }));
}

QStringList tovek::SaveToDialog::ListNames() const { return tovek::LocalListNames(list_); }

void tovek::SaveToDialog::OpenSelectedFolder() { Moves().OpenSelected(); }

void tovek::SaveToDialog::GoToParent() { Moves().GoToParent(); }

void tovek::SaveToDialog::OnDriveChanged(int index) { Moves().ChangeDrive(index); }

// Built anew for each move, with the folder passed as a function, so a move starts from the
// field's text at that moment, even if it was typed and not yet listed.
tovek::LocalFolderMoves tovek::SaveToDialog::Moves() {
  return tovek::LocalFolderMoves(
      list_, back_, drives_, [this] { return destination_edit_->text(); },
      [this](const QString& path) { ShowFolder(path); });
}

void tovek::SaveToDialog::OnViewModeChanged(int index) {
  // Box index to view mode: 0 is folders and files (1), 1 is folders only (3), 2 is files only
  // (2). The modes are not in box order, so the index cannot serve as the mode.
  static constexpr int kModes[] = {1, 3, 2};
  if (index < 0 || index > 2) return;
  view_mode_ = kModes[index];
  ShowFolder(destination_edit_->text());
}

void tovek::SaveToDialog::OnNewFolder() {
  const QString shown = destination_edit_->text();
  tovek::FolderNameDialog dialog(this);
  // Asks again until a folder is made or the user cancels. mkdir creates a single level and fails
  // when the name is already taken or the parent is missing. On success the list is refilled but
  // stays in the parent folder.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return;
    if (QDir().mkdir(tovek::JoinLocalPath(shown, dialog.Name()))) {
      FillFolderList(shown);
      return;
    }
    ShowMessage(this, lang_, tovek::kTextSaveToFolderNotCreated, QMessageBox::Information);
  }
}

void tovek::SaveToDialog::accept() {
  // A folder reached through a link is handed over as the folder itself,
  // so what is written there never meets the link.
  const QString shown = destination_edit_->text();
  const QString resolved = QFileInfo(shown).canonicalFilePath();
  // The resolved path is empty when the folder does not exist; the text of the field is then
  // handed over unchanged.
  destination_ = resolved.isEmpty() ? shown : resolved;
  QDialog::accept();
}

void tovek::SaveToDialog::reject() {
  // Closed for the program's end: nothing is asked.
  if (tovek::ProgramEnding() ||
      ShowMessage(this, lang_, tovek::kTextSaveToCancelQuestion, QMessageBox::Question,
                  QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
    QDialog::reject();
  }
}
