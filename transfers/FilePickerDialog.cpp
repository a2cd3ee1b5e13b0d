/*
 * Browses local folders in an icon list and collects the full paths of the selected items. The
 * read-only path field doubles as the record of the current folder: FillFolderList writes it, and
 * Select and the folder moves read it back. Opening a folder, going back and changing drive go
 * through a LocalFolderMoves helper, which is given ShowFolder to display a folder. Excluded paths
 * are handed to the listing each time a folder is filled.
 */
#include "transfers/FilePickerDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "widgets/IconIds.h"
#include "widgets/LocalFolderListing.h"
#include "widgets/IconButton.h"
#include "widgets/ShellIcons.h"
#include "transfers/LocalListWidget.h"
#include "transfers/LocalVolumes.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"

// "/home" becomes "/home/", and "/" stays "/", so a name can be appended directly.
QString PickerFolderText(const QString& folder) {
  return folder.endsWith('/') ? folder : folder + '/';
}

tovek::FilePickerDialog::FilePickerDialog(const QStringList& roots, const QStringList& excluded,
                                          QWidget* parent)
    : QDialog(parent), excluded_(excluded) {
  setObjectName(QStringLiteral("FilePickerDialog"));
  drive_label_ = new QLabel(this);
  drives_ = new QComboBox(this);
  drives_->setObjectName(QStringLiteral("driveBox"));
  back_ = new tovek::IconButton(this);
  back_->setObjectName(QStringLiteral("backButton"));
  group_ = new QGroupBox(this);
  list_ = new QListWidget(group_);
  list_->setObjectName(QStringLiteral("folderList"));
  list_->setViewMode(QListView::IconMode);
  // Icon mode lets items be dragged about by default; Static keeps them in their grid places.
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setGridSize(QSize(96, 64));
  list_->setWordWrap(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  path_label_ = new QLabel(this);
  path_edit_ = new QLineEdit(this);
  path_edit_->setObjectName(QStringLiteral("pathField"));
  path_edit_->setReadOnly(true);
  names_label_ = new QLabel(this);
  names_edit_ = new QLineEdit(this);
  names_edit_->setObjectName(QStringLiteral("namesField"));
  names_edit_->setReadOnly(true);
  select_ = new tovek::IconButton(this);
  select_->setObjectName(QStringLiteral("selectButton"));
  cancel_ = new tovek::IconButton(this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // No button may become the default one, in line with keyPressEvent, which swallows Enter.
  for (tovek::IconButton* b : {back_, select_, cancel_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  back_->setEnabled(false);

  auto* top = new QHBoxLayout;
  top->addWidget(drive_label_);
  top->addWidget(drives_, 1);
  top->addWidget(back_);
  auto* group_layout = new QVBoxLayout(group_);
  group_layout->addWidget(list_);
  auto* fields = new QGridLayout;
  fields->addWidget(path_label_, 0, 0);
  fields->addWidget(path_edit_, 0, 1);
  fields->addWidget(names_label_, 1, 0);
  fields->addWidget(names_edit_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(select_);
  buttons->addWidget(cancel_);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(group_, 1);
  outer->addLayout(fields);
  outer->addLayout(buttons);
  resize(640, 460);

  // The item's text is the root's path itself: the first listing and OpenAt use it as a folder, so
  // it can't be replaced by a friendlier label.
  for (const QString& root : roots) drives_->addItem(GetShellIcons(root).normal, root);
  select_->SetIcon(tovek::kIconOk);
  cancel_->SetIcon(tovek::kIconCancel);
  back_->SetIcon(tovek::kIconBack);

  lang_.Load();
  drive_label_->setText(lang_.Text(tovek::kTextPickerDriveLabel));
  back_->setText(lang_.Text(tovek::kTextBack));
  select_->setText(lang_.Text(tovek::kTextSelect));
  group_->setTitle(lang_.Text(tovek::kTextFilesGroup));
  path_label_->setText(lang_.Text(tovek::kTextPathColumn) + ':');
  names_label_->setText(lang_.Text(tovek::kTextPickerNamesLabel));
  cancel_->setText(lang_.Text(tovek::kTextPickerCancel));
  setWindowTitle(lang_.Text(tovek::kTextPickerCaption));

  // Without roots nothing is listed and the path field stays empty.
  if (drives_->count() > 0) {
    drives_->setCurrentIndex(0);
    ShowFolder(drives_->itemText(0));
    setWindowIcon(AppIcon(tovek::kIconFilePicker));
  }

  // The activated signal comes only from the user's choice, so setCurrentIndex in OpenAt moves the
  // box without also running OnDriveChanged.
  connect(drives_, &QComboBox::activated, this, &tovek::FilePickerDialog::OnDriveChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OpenSelectedFolder(); });
  connect(list_, &QListWidget::itemSelectionChanged, this,
          &tovek::FilePickerDialog::OnSelectionChanged);
  connect(back_, &QPushButton::clicked, this, &tovek::FilePickerDialog::GoToParent);
  connect(select_, &QPushButton::clicked, this, &tovek::FilePickerDialog::Select);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Drive box, list and Back button are changed together once a root matches; on every other way out
// they are left alone.
void tovek::FilePickerDialog::OpenAt(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  if (clean.isEmpty() || !QFileInfo(clean).isDir() || tovek::IsExcludedPath(clean, excluded_)) {
    return;
  }
  for (int i = 0; i < drives_->count(); ++i) {
    const QString root = QDir::cleanPath(drives_->itemText(i));
    // The added "/" keeps the match to whole components: root "/home/a" accepts "/home/a/x" but
    // not "/home/ab". Root "/" already ends in one and accepts every absolute path. The first
    // matching root in box order wins.
    const QString below = root.endsWith('/') ? root : root + '/';
    if (clean != root && !clean.startsWith(below)) continue;
    drives_->setCurrentIndex(i);
    ShowFolder(clean);
    // ShowFolder doesn't touch the Back button, so it is set here: off at the root itself, on
    // below it.
    back_->setEnabled(clean != root);
    return;
  }
}

// The names field described the selection in the folder just left, so it is emptied. Override
// cursors stack, so each set needs its restore.
void tovek::FilePickerDialog::ShowFolder(const QString& path) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  FillFolderList(path);
  names_edit_->clear();
  QGuiApplication::restoreOverrideCursor();
}

void tovek::FilePickerDialog::FillFolderList(const QString& path) {
  path_edit_->setText(PickerFolderText(path));
  list_->clear();
  // The disk's own image and the mirror of its names are not offered.
  tovek::FillLocalList(list_, path, tovek::OfferedEntries(path, excluded_));
}

QStringList tovek::FilePickerDialog::ListNames() const { return tovek::LocalListNames(list_); }

void tovek::FilePickerDialog::OpenSelectedFolder() { Moves().OpenSelected(); }

void tovek::FilePickerDialog::GoToParent() { Moves().GoToParent(); }

void tovek::FilePickerDialog::OnDriveChanged(int index) { Moves().ChangeDrive(index); }

// A helper is built for each move. Its callbacks capture this dialog, and the folder it reads from
// the path field ends in "/".
tovek::LocalFolderMoves tovek::FilePickerDialog::Moves() {
  return tovek::LocalFolderMoves(
      list_, back_, drives_, [this] { return path_edit_->text(); },
      [this](const QString& path) { ShowFolder(path); });
}

// The names are joined with "/", which no file name can contain: "a.txt" and "b.txt" show as
// "a.txt/b.txt". The field is for display; Select goes back to the list items.
void tovek::FilePickerDialog::OnSelectionChanged() {
  QStringList names;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) names << list_->item(i)->text();
  }
  names_edit_->setText(names.join('/'));
}

// The prefix already ends in "/", so "/home/" and "a.txt" give "/home/a.txt". Walking the rows
// gives list order, whatever order the items were clicked in. With nothing selected the dialog
// still closes with OK and an empty list.
void tovek::FilePickerDialog::Select() {
  const QString prefix = path_edit_->text();
  picked_.clear();
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) picked_ << prefix + list_->item(i)->text();
  }
  accept();
}

void tovek::FilePickerDialog::keyPressEvent(QKeyEvent* event) {
  // Enter does nothing here: only Select picks.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  // Other keys keep their usual meaning, such as Escape to cancel.
  QDialog::keyPressEvent(event);
}
