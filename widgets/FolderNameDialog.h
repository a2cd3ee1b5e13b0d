// The folder-name dialog of the New folder commands (the main window's and
// the save-to dialog's).  OK is accepted only for a name that passes
// CheckFolderName; a run after a refusal starts with the refused name.
#ifndef TOVEK_WIDGETS_FOLDER_NAME_DIALOG_H_
#define TOVEK_WIDGETS_FOLDER_NAME_DIALOG_H_

#include <QDialog>
#include <QString>

#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
}  // namespace tovek
class QLabel;
class QLineEdit;

namespace tovek {

class FolderNameDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FolderNameDialog(QWidget* parent = nullptr);

  // The name that OK accepted; empty until then.
  const QString& Name() const { return name_; }

  QLineEdit* NameEdit() const { return edit_; }
  IconButton* OkButton() const { return ok_; }
  IconButton* CancelButton() const { return cancel_; }
  const LanguageResources& Language() const { return lang_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  LanguageResources lang_;
  QString name_;
  QLabel* label_ = nullptr;
  QLineEdit* edit_ = nullptr;
  IconButton* ok_ = nullptr;
  IconButton* cancel_ = nullptr;
};

}  // namespace tovek

#endif  // TOVEK_WIDGETS_FOLDER_NAME_DIALOG_H_
