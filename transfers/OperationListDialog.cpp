/*
 * Shows the entries an export or a delete is about to work on and lets OK through only after a
 * check of their number and a second question. SetOperationList turns each display form into a
 * row, and accept reads the paths back from the rows, so the caller gets what the table held at
 * OK. The mirror root has to be set before the list is filled, because each row's icon is looked
 * up while the row is added.
 */
#include "transfers/OperationListDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PathText.h"
#include "widgets/ShellIcons.h"
#include "transfers/ImportListDialog.h"
#include "transfers/PathList.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"


// Drops the two drive characters and adds a slash only where the rest does not bring one. With
// mirror root /m, "H:/A/b.txt" gives /m/A/b.txt, "H:A" gives /m/A, and "H:" alone gives /m.
QString PlaceholderOf(const QString& mirror_root, const QString& display_form) {
  const QString rest = display_form.mid(2);
  return rest.startsWith('/') || rest.isEmpty() ? mirror_root + rest : mirror_root + '/' + rest;
}

tovek::OperationListDialog::OperationListDialog(QWidget* parent, Purpose purpose)
    : QDialog(parent), purpose_(purpose) {
  setObjectName(QStringLiteral("OperationListDialog"));
  auto* group = new QGroupBox(this);
  list_ = new tovek::PathList(group);
  MakeOkCancelButtons(this, &ok_, &cancel_);
  cancel_->setAutoDefault(false);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group, 1);
  outer->addLayout(buttons);
  resize(560, 380);

  lang_.Load();
  list_->SetHeaders(lang_);
  setWindowIcon(AppIcon(tovek::kIconListDialog));
  group->setTitle(lang_.Text(tovek::kTextFilesGroup));
  const bool deleting = purpose_ == Purpose::kDelete;
  setWindowTitle(lang_.Text(deleting ? tovek::kTextDeleteCaption : tovek::kTextOperationCaption));
  ok_->setText(lang_.Text(deleting ? tovek::kTextDeleteButton : tovek::kTextOk));
  cancel_->setText(lang_.Text(tovek::kTextCancel));
}

void tovek::OperationListDialog::SetOperationList(const QStringList& display_forms) {
  operation_list_ = display_forms;
  // Rows go in at the top: entries a, b, c show as c, b, a, and accept later stores them in that
  // order.
  for (const QString& entry : display_forms) {
    list_->AddPathRow(tovek::LastPathComponent(entry), entry,
                      GetShellIcons(PlaceholderOf(mirror_root_, entry)).normal);
  }
}

void tovek::OperationListDialog::accept() {
  const int rows = list_->rowCount();
  if (rows == 0 || rows > kMaxListedEntries) {
    ShowMessage(this, lang_, rows == 0 ? tovek::kTextListEmpty : tovek::kTextListTooLong,
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  // Stored before the last question, so after a Cancel there the list already follows the rows;
  // the next OK reads them again.
  operation_list_ = list_->Paths();
  // Enter at the last question keeps the dialog open: going on takes a
  // deliberate OK.
  const int answer =
      purpose_ == Purpose::kDelete
          ? AskToConfirm(this, lang_, lang_.Text(tovek::kTextDeleteQuestion),
                         lang_.Text(tovek::kTextDeleteButton))
          : ShowMessage(this, lang_, tovek::kTextOperationQuestion, QMessageBox::Question,
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return;
  QDialog::accept();
}
