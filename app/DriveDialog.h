// The first dialog after the splash: the user picks one of the USB disks
// that the disk library reports.  A successful OK fills the four disk
// fields; start-up reads them from the dialog.
#ifndef TOVEK_APP_DRIVE_DIALOG_H_
#define TOVEK_APP_DRIVE_DIALOG_H_

#include <QDialog>
#include <QString>
#include <QStringList>

#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
}  // namespace tovek
class QComboBox;
class QLabel;
class QSocketNotifier;

namespace tovek {
class BlockDeviceMonitor;
class DiskLibrary;
}  // namespace tovek

namespace tovek {

class DriveDialog : public QDialog {
  Q_OBJECT

 public:
  // monitor (not owned, may be null) tells when block devices come and go;
  // the list is then filled again while the dialog is open.
  explicit DriveDialog(tovek::DiskLibrary* disks, QWidget* parent = nullptr,
                       tovek::BlockDeviceMonitor* monitor = nullptr);

  // Filled by a successful OK, empty / 0 otherwise.
  QString DevicePath;  // block device or image of the chosen disk
  QString DriveName;   // drive letter and colon, e.g. "H:"
  qint64 AreaOffset = 0;
  qint64 SecondValue = 0;

  // True when OK filled the disk fields (an OK on an entry without colon,
  // or whose volume query failed, leaves them empty; so does a disk number
  // the library cannot turn into a device path).
  bool HasDisk() const { return !DriveName.isEmpty() && !DevicePath.isEmpty(); }

  QComboBox* DiskList() const { return list_; }
  // Shown instead of the list when no disk is found: how to make one.
  QLabel* NoDiskHint() const { return hint_; }
  // Why disks were left out (for example a refusal by udisks2); hidden when
  // there is nothing to say.
  QLabel* Problems() const { return problems_; }
  QStringList EntryTexts() const;
  IconButton* OkButton() const { return ok_; }
  IconButton* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  void FillDiskList();
  // Fills the list again, keeping the chosen disk chosen while it is there.
  void RefreshDiskList();

  tovek::DiskLibrary* disks_;
  LanguageResources lang_;
  QString prefix_;
  QLabel* label_ = nullptr;
  QComboBox* list_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* problems_ = nullptr;
  tovek::BlockDeviceMonitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  IconButton* ok_ = nullptr;
  IconButton* cancel_ = nullptr;
};

}  // namespace tovek

#endif  // TOVEK_APP_DRIVE_DIALOG_H_
