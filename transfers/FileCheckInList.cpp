/*
 * Lets the user trim and extend a list of local paths before an import. The rows of the path list
 * are the working copy: SetImportList fills them, Add appends what the picker callback returns and
 * Delete removes the selected ones. The stored list follows the rows only in accept, which checks
 * them before closing the dialog.
 */
#include "transfers/FileCheckInList.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"
#include "transfers/PathList.h"
#include "transfers/TransferTexts.h"

namespace {
constexpr int kAddIcon = 135;
constexpr int kDeleteIcon = 146;
constexpr int kWindowIcon = 153;
}  // namespace

using namespace tovek::text;

CFileCheckInListDlg::CFileCheckInListDlg(Picker picker, QWidget* parent)
    : QDialog(parent), picker_(std::move(picker)) {
  setObjectName(QStringLiteral("CFileCheckInListDlg"));
  auto* list_group = new QGroupBox(this);
  list_ = new CPathList(list_group);
  auto* edit_group = new QGroupBox(this);
  add_ = new CButtonST(edit_group);
  add_->setObjectName(QStringLiteral("addButton"));
  delete_ = new CButtonST(edit_group);
  delete_->setObjectName(QStringLiteral("deleteButton"));
  auto* confirm_group = new QGroupBox(this);
  MakeOkCancelButtons(this, &ok_, &cancel_);
  // An auto-default button becomes the one Enter presses once it has the focus; these three must
  // not take Enter that way.
  add_->setAutoDefault(false);
  delete_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto* list_layout = new QVBoxLayout(list_group);
  list_layout->addWidget(list_);
  auto* edit_layout = new QHBoxLayout(edit_group);
  edit_layout->addWidget(add_);
  edit_layout->addWidget(delete_);
  auto* confirm_layout = new QHBoxLayout(confirm_group);
  ok_->setParent(confirm_group);
  cancel_->setParent(confirm_group);
  confirm_layout->addWidget(ok_);
  confirm_layout->addWidget(cancel_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(edit_group);
  bottom->addStretch(1);
  bottom->addWidget(confirm_group);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(list_group, 1);
  outer->addLayout(bottom);
  resize(560, 400);

  // The texts are loaded before the lookups below and before SetHeaders is handed the same object.
  lang_.Load();
  edit_group->setTitle(lang_.Text(kEditGroup));
  confirm_group->setTitle(lang_.Text(kConfirmGroup));
  add_->setText(lang_.Text(kAdd));
  delete_->setText(lang_.Text(kDelete));
  list_group->setTitle(lang_.Text(kFilesGroup));
  setWindowTitle(lang_.Text(kImportListCaption));
  ok_->setText(lang_.Text(kOk));
  cancel_->setText(lang_.Text(kCancel));
  add_->SetIcon(kAddIcon);
  delete_->SetIcon(kDeleteIcon);
  list_->SetHeaders(lang_);
  setWindowIcon(AppIcon(kWindowIcon));

  connect(add_, &QPushButton::clicked, this, &CFileCheckInListDlg::OnAdd);
  connect(delete_, &QPushButton::clicked, this, &CFileCheckInListDlg::OnDelete);
}

void CFileCheckInListDlg::AddRow(const QString& path) {
  list_->AddPathRow(LastComponent(path), path, GetShellIcons(path).normal);
}

// Rows are added to those already there, and repeated paths are not filtered here as they are in
// OnAdd.
void CFileCheckInListDlg::SetImportList(const QStringList& paths) {
  import_list_ = paths;
  for (const QString& path : paths) AddRow(path);
}

// A cancelled picker returns no paths, so the loop does nothing. Each path is checked against the
// rows as they stand, so one that is repeated within a single pick is also added once.
void CFileCheckInListDlg::OnAdd() {
  if (!picker_) return;
  for (const QString& path : picker_(this)) {
    if (!list_->HasPath(path)) AddRow(path);
  }
}

void CFileCheckInListDlg::OnDelete() {
  if (list_->SelectedRows().isEmpty()) {
    ShowMessage(this, lang_, kNothingSelected, QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  list_->RemoveSelectedRows();
}

// The count is checked first: 0 or 11 rows are refused, 10 pass. A refusal returns before
// QDialog::accept, so the dialog stays open with its rows as they were.
void CFileCheckInListDlg::accept() {
  const int rows = list_->rowCount();
  if (rows == 0 || rows > kMaxListedEntries) {
    ShowMessage(this, lang_, rows == 0 ? kListEmpty : kListTooLong, QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  // Add and Delete changed only the rows, so the list is rebuilt from them.
  import_list_.clear();
  for (const QString& path : list_->Paths()) {
    // A folder, or a path that is gone, is refused; files only.
    const QFileInfo info(path);
    // Both tests follow symbolic links: a link to a folder counts as a folder, a dangling link as
    // gone. The first such path refuses the whole list.
    if (!info.exists() || info.isDir()) {
      ShowMessage(this, lang_, kListHoldsFolder, QMessageBox::Warning,
                  QMessageBox::Ok | QMessageBox::Cancel);
      return;
    }
    import_list_ << path;
  }
  QDialog::accept();
}
