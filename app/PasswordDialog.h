// The disk's login: a masked password entry checked by the disk library.
// Three wrong passwords per run of the program end it without a message.
// The check overwrites the entered text in place, so a string handed to the
// edit with setText() is wiped along with it.
#ifndef TOVEK_APP_CHECK_PASSWORD_DLG_H_
#define TOVEK_APP_CHECK_PASSWORD_DLG_H_

#include <QChar>
#include <QDialog>

#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
}  // namespace tovek
class QLabel;
class QLineEdit;

namespace tovek {
class DiskLibrary;
}

// Wrong passwords entered in this process; never reset by the program.
extern int FailedAttempts;
void ResetFailedAttemptsForTesting();

namespace tovek {

class PasswordDialog : public QDialog {
  Q_OBJECT

 public:
  PasswordDialog(tovek::DiskLibrary* disks, QChar drive_letter, QWidget* parent = nullptr);

  QLineEdit* PasswordEdit() const { return edit_; }
  QLabel* HintLine() const { return hint_; }
  // The line naming the disk the password is asked for.
  QLabel* DiskLine() const { return disk_; }
  IconButton* OkButton() const { return ok_; }
  IconButton* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  tovek::DiskLibrary* disks_;
  QChar letter_;
  LanguageResources lang_;
  QLineEdit* edit_ = nullptr;
  QLabel* disk_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* mark_ = nullptr;
  QLabel* hint_ = nullptr;
  IconButton* ok_ = nullptr;
  IconButton* cancel_ = nullptr;
};

}  // namespace tovek

#endif  // TOVEK_APP_CHECK_PASSWORD_DLG_H_
