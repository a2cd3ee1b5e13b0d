/*
 * Shows the library's disks in a drop-down list and, on OK, fills the device path, drive name and
 * two area values for the chosen one. FillDiskList puts only disks that pass VolumeQueryOk into
 * the list. The entry text is the sole link back to the disk: accept() takes the letter before the
 * first colon and queries the volume again, so the prefix text must contain no colon.
 */
#include "app/SelectDriveDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

#include "device/DiskLibrary.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"

namespace {

constexpr int kCaptionId = 29001;
constexpr int kOkId = 12001;
constexpr int kCancelId = 12101;
constexpr int kPrefixId = 2611;
constexpr int kNoSelectionId = 29301;
constexpr int kWindowIcon = 131;
constexpr int kPrefixMax = 999;
constexpr int kEntryMax = 259;

// The slot's text up to its NUL (or all 260 units).
QString SlotText(const tovek::UsbDiskSlot& slot) {
  qsizetype n = 0;
  while (n < qsizetype(std::size(slot.Text)) && slot.Text[n] != 0) ++n;
  return QString::fromUtf16(slot.Text, n);
}

bool VolumeQueryOk(tovek::DiskLibrary* disks, const std::u16string& drive, uint32_t* number) {
  uint32_t out1 = 0, out2 = 0, out3 = 0, out4 = 0;
  const int result = disks->GetNVLVolInfo(drive, &out1, &out2, &out3, &out4);
  // The third output serves as the disk number and is handed over even on failure, so the result
  // must be tested first. FillDiskList passes null because it needs only the yes or no.
  if (number != nullptr) *number = out3;
  // Two things must hold: the call returns 0 and its fourth output is 0 as well.
  return result == 0 && out4 == 0;
}

}  // namespace

CSelectDriveDlg::CSelectDriveDlg(tovek::DiskLibrary* disks, QWidget* parent)
    : QDialog(parent), disks_(disks) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  label_ = new QLabel(this);
  list_ = new QComboBox(this);
  list_->setObjectName("list1001");
  list_->setEditable(false);
  list_->setMinimumWidth(320);
  list_->setIconSize(QSize(16, 16));
  MakeOkCancelButtons(this, &ok_, &cancel_);

  auto* row = new QHBoxLayout;
  row->addWidget(label_);
  row->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  lang_.Load();
  setWindowTitle(lang_.Text(kCaptionId));
  label_->setText(lang_.Text(kCaptionId) + ":");
  label_->setBuddy(list_);
  ok_->setText(lang_.Text(kOkId));
  cancel_->setText(lang_.Text(kCancelId));
  FillDiskList();
  setWindowIcon(AppIcon(kWindowIcon));
}

void CSelectDriveDlg::FillDiskList() {
  list_->clear();
  // The list is cleared before this test, so without a library it ends up empty, with no current
  // entry.
  if (disks_ == nullptr) return;
  tovek::UsbDiskSlot disk_slots[tovek::kMaxDiskSlots];
  std::memset(disk_slots, 0, sizeof(disk_slots));
  disks_->GetCurUsbMassNum(disk_slots, tovek::kMaxDiskSlots);
  prefix_ = lang_.Text(kPrefixId).left(kPrefixMax);
  const QIcon icon = DriveIcon();
  int k = 0;
  for (const tovek::UsbDiskSlot& slot : disk_slots) {
    if (slot.Id == -1) continue;
    const std::u16string letter(1, slot.Text[1]);
    if (!VolumeQueryOk(disks_, letter, nullptr)) continue;
    list_->insertItem(k, icon, prefix_ + SlotText(slot));
    // Counts inserted entries, not slots, so skipped slots leave no gaps in the insert positions.
    ++k;
  }
  list_->setCurrentIndex(list_->count() > 0 ? 0 : -1);
}

QStringList CSelectDriveDlg::EntryTexts() const {
  QStringList texts;
  for (int i = 0; i < list_->count(); ++i) texts << list_->itemText(i);
  return texts;
}

void CSelectDriveDlg::accept() {
  const int selected = list_->currentIndex();
  if (selected < 0) {
    // The answer does not matter: the user must pick a disk or cancel.
    ShowMessage(this, lang_, kNoSelectionId, QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel);
    // Returning without QDialog::accept() keeps the dialog open for another choice.
    return;
  }
  const QString text = list_->itemText(selected).left(kEntryMax);
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // For "(H:) demo.img" the colon is at 2 and the letter at 1, giving the drive "H:". With no
  // colon, or one at 0, there is no letter to take and the dialog is accepted with the fields
  // unfilled.
  if (colon >= 1 && disks_ != nullptr) {
    const QChar letter = text.at(colon - 1);
    const std::u16string drive{char16_t(letter.unicode()), u':'};
    uint32_t number = 0;
    if (VolumeQueryOk(disks_, drive, &number)) {
      DevicePath = QString::fromStdString(disks_->DevicePathForNumber(number));
      tovek::DiskEncryptInfo info;
      // The outcome of the call below is not tested, so zeroing first keeps the getters from
      // reading indeterminate bytes if it writes nothing.
      std::memset(&info, 0, sizeof(info));
      disks_->GetDiskEncryptInfo(char16_t(letter.unicode()), &info);
      AreaOffset = info.AreaOffset();
      SecondValue = info.SecondValue();
      DriveName = QString(letter) + ':';
    }
  }
  QDialog::accept();
}
