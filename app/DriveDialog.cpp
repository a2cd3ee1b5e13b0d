/*
 * Offers the disks the library reports in a drop-down list and, on OK, looks up the device path
 * and area of the chosen one. The constructor builds the widgets, loads the texts and fills the
 * list; after that, activity on the monitor's descriptor can refill it. No slot data is kept
 * beside the entries: RefreshDiskList and accept() work from the entry text up to its first colon,
 * so the prefix texts must contain no colon. The volume query that admits a disk to the list runs
 * again on OK.
 */
#include "app/DriveDialog.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <cstring>

#include "device/BlockDevices.h"
#include "device/DiskLibrary.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

namespace {

constexpr int kPrefixMax = 999;
constexpr int kEntryMax = 259;

// The slot's text up to its NUL (or all 260 units).
QString SlotText(const tovek::UsbDiskSlot& slot) {
  qsizetype n = 0;
  while (n < qsizetype(std::size(slot.Text)) && slot.Text[n] != 0) ++n;
  return QString::fromUtf16(slot.Text, n);
}

// An image file, not a drive: a path that exists and is no block device.
bool IsDiskImage(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a block device is judged as the device. An empty
  // path or a failed stat gives false, and the entry then gets the ordinary drive prefix.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISBLK(st.st_mode);
}

bool VolumeQueryOk(tovek::DiskLibrary* disks, const std::u16string& drive, uint32_t* number) {
  uint32_t found = 0;
  const bool ok = disks->DiskNumber(drive, &found).ok();
  // Written on failure too, so a caller may use the number only when the result is true.
  if (number != nullptr) *number = found;
  return ok;
}

}  // namespace

tovek::DriveDialog::DriveDialog(tovek::DiskLibrary* disks, QWidget* parent,
                                tovek::BlockDeviceMonitor* monitor)
    : QDialog(parent), disks_(disks), monitor_(monitor) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  label_ = new QLabel(this);
  list_ = new QComboBox(this);
  list_->setObjectName("list1001");
  list_->setEditable(false);
  list_->setMinimumWidth(320);
  list_->setIconSize(QSize(16, 16));
  MakeOkCancelButtons(this, &ok_, &cancel_);
  hint_ = new QLabel(this);
  hint_->setObjectName("noDiskHint");
  hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hint_->setVisible(false);
  problems_ = new QLabel(this);
  problems_->setObjectName("diskProblems");
  problems_->setWordWrap(true);
  problems_->setMaximumWidth(520);
  problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  problems_->setVisible(false);

  auto* row = new QHBoxLayout;
  row->addWidget(label_);
  row->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(hint_);
  layout->addWidget(problems_);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The dialog keeps to the size of its content, so it adjusts when FillDiskList swaps the list
  // for the hint or shows problems.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  lang_.Load();
  setWindowTitle(lang_.Text(tovek::kTextSelectDiskCaption));
  label_->setText(lang_.Text(tovek::kTextSelectDiskCaption) + ":");
  label_->setBuddy(list_);
  ok_->setText(lang_.Text(tovek::kTextOk));
  cancel_->setText(lang_.Text(tovek::kTextCancel));
  hint_->setText(lang_.Text(tovek::kTextNoDiskFound));
  FillDiskList();
  setWindowIcon(AppIcon(tovek::kIconDiskDialog));
  // Without a usable descriptor the list is filled once and stays as it is. The monitor must
  // outlive the dialog, since the notifier and the lambda go on using it.
  if (monitor_ != nullptr && monitor_->fd() >= 0) {
    notifier_ = new QSocketNotifier(monitor_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      // The notifier fires again as long as the descriptor stays readable, so Drain runs on each
      // activation; the list is rebuilt only when it returns true.
      if (monitor_->Drain()) RefreshDiskList();
    });
  }
}

void tovek::DriveDialog::RefreshDiskList() {
  // An entry is the same disk when its letter (before the first colon) is.
  const QString chosen = list_->currentText();
  // For "(H:) demo.img" the colon is at 2 and the key is "(H:". Without a colon indexOf gives -1,
  // the key is empty, and the first entry, selected by FillDiskList, stays selected. Any prefix is
  // part of the key.
  const QString letter = chosen.left(chosen.indexOf(QLatin1Char(':')) + 1);
  FillDiskList();
  if (letter.isEmpty()) return;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->itemText(i).startsWith(letter)) {
      list_->setCurrentIndex(i);
      return;
    }
  }
}

void tovek::DriveDialog::FillDiskList() {
  list_->clear();
  QStringList problems;
  if (disks_ != nullptr) {
    tovek::UsbDiskSlot disk_slots[tovek::kMaxDiskSlots];
    std::memset(disk_slots, 0, sizeof(disk_slots));
    disks_->ListDisks(disk_slots, tovek::kMaxDiskSlots);
    prefix_ = lang_.Text(tovek::kTextDiskEntryPrefix).left(kPrefixMax);
    const QIcon icon = DriveIcon();
    int k = 0;
    for (const tovek::UsbDiskSlot& slot : disk_slots) {
      if (slot.Id == -1) continue;
      // The slot text carries the drive letter as its second unit, as in "(H:) demo.img".
      const std::u16string letter(1, slot.Text[1]);
      uint32_t number = 0;
      if (!VolumeQueryOk(disks_, letter, &number)) continue;
      const bool image = IsDiskImage(disks_->DevicePathForNumber(number));
      const QString prefix = image ? lang_.Text(tovek::kTextImagePrefix).left(kPrefixMax) : prefix_;
      list_->insertItem(k, icon, prefix + SlotText(slot));
      ++k;
    }
    for (const std::string& p : disks_->DiscoveryProblems()) problems << QString::fromStdString(p);
  }
  // An empty list gets -1, which accept() treats as no selection.
  list_->setCurrentIndex(list_->count() > 0 ? 0 : -1);
  // No disk: say how to make one instead of offering an empty list.
  const bool none = list_->count() == 0;
  label_->setVisible(!none);
  list_->setVisible(!none);
  hint_->setVisible(none);
  ok_->setEnabled(!none);
  problems_->setText(problems.join(QLatin1Char('\n')));
  problems_->setVisible(!problems.isEmpty());
}

QStringList tovek::DriveDialog::EntryTexts() const {
  QStringList texts;
  for (int i = 0; i < list_->count(); ++i) texts << list_->itemText(i);
  return texts;
}

void tovek::DriveDialog::accept() {
  const int selected = list_->currentIndex();
  if (selected < 0) {
    // The answer does not matter: the user must pick a disk or cancel.
    ShowMessage(this, lang_, tovek::kTextNoDiskSelected, QMessageBox::Warning,
                QMessageBox::Ok | QMessageBox::Cancel);
    return;
  }
  const QString text = list_->itemText(selected).left(kEntryMax);
  // In "(H:) demo.img" the colon is at 2, so the letter is H and the query asks for "H:". A colon
  // at 0 has no letter before it, and one past the first 259 units is not seen; in both cases the
  // dialog closes without filling the disk fields.
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon >= 1 && disks_ != nullptr) {
    const QChar letter = text.at(colon - 1);
    const std::u16string drive{char16_t(letter.unicode()), u':'};
    uint32_t number = 0;
    if (VolumeQueryOk(disks_, drive, &number)) {
      DevicePath = QString::fromStdString(disks_->DevicePathForNumber(number));
      tovek::DiskGeometry geometry;
      // The disk was found just above; a disk gone meanwhile keeps zeros,
      // which the mount refuses.
      disks_->ReadDiskGeometry(char16_t(letter.unicode()), &geometry).IgnoreError();
      AreaOffset = geometry.area_offset;
      SecondValue = geometry.area_length;
      DriveName = QString(letter) + ':';
    }
  }
  QDialog::accept();
}
