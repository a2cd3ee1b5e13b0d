/*
 * Shows store entries as rows and has the user confirm them for an export or a delete. The mirror
 * root has to be set before the entries, because each row's icon is looked up through the entry's
 * path in the mirror. On OK the row count is checked, the rows are read back, and a last question
 * decides whether the dialog closes.
 */
#include "transfers/FileListDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"
#include "transfers/FileCheckInList.h"
#include "transfers/PathList.h"
#include "transfers/TransferTexts.h"

namespace {
constexpr int kWindowIcon = 153;
}  // namespace

using namespace tovek::text;

// With mirror root "/m", "H:/A/b.txt" gives "/m/A/b.txt", "H:/" gives "/m/" and "H:" gives "/m".
// For "H:A" the missing "/" is put in: "/m/A".
QString PlaceholderOf(const QString& mirror_root, const QString& display_form) {
  const QString rest = display_form.mid(2);
  return rest.startsWith('/') || rest.isEmpty() ? mirror_root + rest : mirror_root + '/' + rest;
}

CFileListDlg::CFileListDlg(QWidget* parent, Purpose purpose)
    : QDialog(parent), purpose_(purpose) {
  setObjectName(QStringLiteral("CFileListDlg"));
  auto* group = new QGroupBox(this);
  list_ = new CPathList(group);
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
  setWindowIcon(AppIcon(kWindowIcon));
  group->setTitle(lang_.Text(kFilesGroup));
  const bool deleting = purpose_ == Purpose::kDelete;
  setWindowTitle(lang_.Text(deleting ? kDeleteCaption : kOperationCaption));
  ok_->setText(lang_.Text(deleting ? kDeleteButton : kOk));
  cancel_->setText(lang_.Text(kCancel));
}

// The display form itself is the row's path and is what accept reads back; the mirror path serves
// only the icon.
void CFileListDlg::SetOperationList(const QStringList& display_forms) {
  operation_list_ = display_forms;
  for (const QString& entry : display_forms) {
    list_->AddPathRow(LastComponent(entry), entry,
                      GetShellIcons(PlaceholderOf(mirror_root_, entry)).normal);
  }
}

void CFileListDlg::accept() {
  const int rows = list_->rowCount();
  if (rows == 0 || rows > kMaxListedEntries) {
    ShowMessage(this, lang_, rows == 0 ? kListEmpty : kListTooLong, QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  // Read before the question, so after a Cancel the list already matches the rows; the next OK
  // reads them again.
  operation_list_ = list_->Paths();
  // Enter at the last question keeps the dialog open: going on takes a
  // deliberate OK.
  const int answer =
      purpose_ == Purpose::kDelete
          ? AskToConfirm(this, lang_, lang_.Text(kDeleteQuestion), lang_.Text(kDeleteButton))
          : ShowMessage(this, lang_, kOperationQuestion, QMessageBox::Question,
                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return;
  QDialog::accept();
}
