#include "app/PasswordDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iterator>
#include <limits>
#include <string>

#include "device/DiskLibrary.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

int FailedAttempts = 0;

void ResetFailedAttemptsForTesting() { FailedAttempts = 0; }

namespace {

constexpr int kSilentAfter = 2;  // failures before the one that ends quietly

// The disk as the disk list names it ("(H:) demo.img 64 MiB"), or its
// letter with a colon when the library does not list it.
QString DiskName(tovek::DiskLibrary* disks, QChar letter) {
  if (disks != nullptr) {
    tovek::UsbDiskSlot disk_slots[tovek::kMaxDiskSlots] = {};
    disks->GetCurUsbMassNum(disk_slots, tovek::kMaxDiskSlots);
    for (const tovek::UsbDiskSlot& slot : disk_slots) {
      if (slot.Id == -1 || slot.Text[1] != letter.unicode()) continue;
      std::size_t n = 0;
      while (n < std::size(slot.Text) && slot.Text[n] != 0) ++n;
      return QString::fromUtf16(slot.Text, static_cast<qsizetype>(n));
    }
  }
  return QString(letter) + ':';
}

// Overwrites n units in a way the compiler may not drop as a dead store.
void Wipe(char16_t* data, std::size_t n) {
  volatile char16_t* p = data;
  for (std::size_t i = 0; i < n; ++i) p[i] = 0;
}

}  // namespace

tovek::PasswordDialog::PasswordDialog(tovek::DiskLibrary* disks, QChar drive_letter,
                                      QWidget* parent)
    : QDialog(parent), disks_(disks), letter_(drive_letter) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  disk_ = new QLabel(this);
  disk_->setObjectName("diskName");
  // The name comes from the disk: shown as it stands, never as markup.
  disk_->setTextFormat(Qt::PlainText);
  label_ = new QLabel(this);
  label_->setObjectName("text1035");
  mark_ = new QLabel(this);
  mark_->setObjectName("text1036");
  QPalette red = mark_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  mark_->setPalette(red);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("edit1003");
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setMaxLength(std::numeric_limits<int>::max());
  edit_->setMinimumWidth(220);
  hint_ = new QLabel(this);
  hint_->setObjectName("text1014");
  MakeOkCancelButtons(this, &ok_, &cancel_);

  auto* row = new QHBoxLayout;
  row->addWidget(label_);
  row->addWidget(mark_);
  row->addWidget(edit_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(disk_);
  layout->addLayout(row);
  layout->addWidget(hint_);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  label_->setBuddy(edit_);

  setWindowIcon(AppIcon(tovek::kIconDiskDialog));
  lang_.Load();
  disk_->setText(lang_.Text(tovek::kTextPasswordDiskLine).arg(DiskName(disks_, letter_)));
  label_->setText(lang_.Text(tovek::kTextPasswordLabel));
  mark_->setText(lang_.Text(tovek::kTextRequiredMark));
  setWindowTitle(lang_.Text(tovek::kTextPasswordCaption));
  ok_->setText(lang_.Text(tovek::kTextPasswordOk));
  cancel_->setText(lang_.Text(tovek::kTextPasswordCancel));
  hint_->setText(lang_.Text(tovek::kTextPasswordHint) + lang_.Text(tovek::kTextPasswordHintTail));
  edit_->setFocus();
}

void tovek::PasswordDialog::accept() {
  // The copy shares its buffer with the edit's own text, so wiping it
  // wipes the edit's copy too.
  const QString entered = edit_->text();
  std::u16string password(reinterpret_cast<const char16_t*>(entered.utf16()),
                          std::size_t(entered.size()));
  const bool match =
      disks_ != nullptr && disks_->VerifyPassword(char16_t(letter_.unicode()), password);
  Wipe(password.data(), password.size());
  Wipe(reinterpret_cast<char16_t*>(const_cast<QChar*>(entered.constData())),
       std::size_t(entered.size()));

  if (match) {
    edit_->clear();
    QDialog::accept();
    return;
  }
  const int previous = FailedAttempts++;
  if (previous >= kSilentAfter) {
    edit_->clear();
    reject();
    return;
  }
  ShowMessage(this, lang_, tovek::kTextWrongPassword, QMessageBox::Critical);
  edit_->clear();
  edit_->setFocus();
}
