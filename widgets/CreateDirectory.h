// The folder-name dialog of the New folder commands (the main window's and
// the save-to dialog's).  OK is accepted only for a name that passes
// CheckFolderName; a run after a refusal starts with the refused name.
#ifndef TOVEK_WIDGETS_CREATE_DIRECTORY_H_
#define TOVEK_WIDGETS_CREATE_DIRECTORY_H_

#include <QDialog>
#include <QString>

#include "widgets/LanguageResources.h"

class CButtonST;
class QLabel;
class QLineEdit;

class CCreateDirectory : public QDialog {
  Q_OBJECT

 public:
  explicit CCreateDirectory(QWidget* parent = nullptr);

  // The name that OK accepted; empty until then.
  const QString& Name() const { return name_; }

  QLineEdit* NameEdit() const { return edit_; }
  CButtonST* OkButton() const { return ok_; }
  CButtonST* CancelButton() const { return cancel_; }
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
  CButtonST* ok_ = nullptr;
  CButtonST* cancel_ = nullptr;
};

#endif  // TOVEK_WIDGETS_CREATE_DIRECTORY_H_
