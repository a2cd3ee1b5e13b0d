/*
 * Lets the user edit a list of local paths before an import, with the rows of list_ as the working
 * copy. SetImportList fills the rows, OnAdd and OnDelete change only them, and accept checks them
 * and reads them back into import_list_. So import_list_ matches the rows only once accept has got
 * as far as QDialog::accept.
 */
#include "transfers/ImportListDialog.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PathText.h"
#include "widgets/ShellIcons.h"
#include "transfers/PathList.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"


// Every widget gets a Qt parent, which deletes it; the member pointers own nothing.
tovek::ImportListDialog::ImportListDialog(Picker picker, QWidget* parent)
    : QDialog(parent), picker_(std::move(picker)) {
  setObjectName(QStringLiteral("ImportListDialog"));
  auto* list_group = new QGroupBox(this);
  list_ = new tovek::PathList(list_group);
  auto* edit_group = new QGroupBox(this);
  add_ = new tovek::IconButton(edit_group);
  add_->setObjectName(QStringLiteral("addButton"));
  delete_ = new tovek::IconButton(edit_group);
  delete_->setObjectName(QStringLiteral("deleteButton"));
  auto* confirm_group = new QGroupBox(this);
  MakeOkCancelButtons(this, &ok_, &cancel_);
  // Buttons in a QDialog are auto-default, so one of these would take Enter while it has the
  // focus.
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

  // Every text below is read from lang_, so it is loaded first.
  lang_.Load();
  edit_group->setTitle(lang_.Text(tovek::kTextEditGroup));
  confirm_group->setTitle(lang_.Text(tovek::kTextConfirmGroup));
  add_->setText(lang_.Text(tovek::kTextAdd));
  delete_->setText(lang_.Text(tovek::kTextListDelete));
  list_group->setTitle(lang_.Text(tovek::kTextFilesGroup));
  setWindowTitle(lang_.Text(tovek::kTextImportListCaption));
  ok_->setText(lang_.Text(tovek::kTextOk));
  cancel_->setText(lang_.Text(tovek::kTextCancel));
  add_->SetIcon(tovek::kIconAdd);
  delete_->SetIcon(tovek::kIconDelete);
  list_->SetHeaders(lang_);
  setWindowIcon(AppIcon(tovek::kIconListDialog));

  connect(add_, &QPushButton::clicked, this, &tovek::ImportListDialog::OnAdd);
  connect(delete_, &QPushButton::clicked, this, &tovek::ImportListDialog::OnDelete);
}

void tovek::ImportListDialog::AddRow(const QString& path) {
  list_->AddPathRow(tovek::LastPathComponent(path), path, GetShellIcons(path).normal);
}

// Adds to the rows already there and makes no HasPath test, so call it once on a fresh dialog, as
// ImportFlow does.
void tovek::ImportListDialog::SetImportList(const QStringList& paths) {
  import_list_ = paths;
  for (const QString& path : paths) AddRow(path);
}

void tovek::ImportListDialog::OnAdd() {
  // Calling an empty std::function would throw.
  if (!picker_) return;
  for (const QString& path : picker_(this)) {
    // Tested as the rows go in, so a path picked twice at once gets one row too.
    if (!list_->HasPath(path)) AddRow(path);
  }
}

void tovek::ImportListDialog::OnDelete() {
  if (list_->SelectedRows().isEmpty()) {
    ShowMessage(this, lang_, tovek::kTextNothingSelected, QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  list_->RemoveSelectedRows();
}

// Returning without QDialog::accept keeps the dialog open with its rows as they were.
void tovek::ImportListDialog::accept() {
  const int rows = list_->rowCount();
  // The limit is tested here and not in OnAdd: with 12 rows OK is refused until two are deleted.
  if (rows == 0 || rows > kMaxListedEntries) {
    ShowMessage(this, lang_, rows == 0 ? tovek::kTextListEmpty : tovek::kTextListTooLong,
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  // A refusal at the third path leaves the first two in import_list_; the next OK starts again
  // from empty.
  import_list_.clear();
  for (const QString& path : list_->Paths()) {
    // A folder, or a path that is gone, is refused; files only.
    const QFileInfo info(path);
    // QFileInfo follows links, so a link to a folder is refused as well.
    if (!info.exists() || info.isDir()) {
      ShowMessage(this, lang_, tovek::kTextListHoldsFolder, QMessageBox::Warning,
                  QMessageBox::Ok | QMessageBox::Cancel);
      return;
    }
    import_list_ << path;
  }
  QDialog::accept();
}
