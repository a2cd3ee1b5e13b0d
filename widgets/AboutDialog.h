// The about box: banner, product line, a second line, the program's icon,
// the home-page link (the installed manual), the contact link (the shipped
// contact text) and OK.
#ifndef TOVEK_WIDGETS_ABOUT_DIALOG_H_
#define TOVEK_WIDGETS_ABOUT_DIALOG_H_

#include <QDialog>

#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
class HyperLink;
}  // namespace tovek
class QLabel;

namespace tovek {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  // Builds the box over parent, runs it modally and deletes it.
  static void ShowModal(QWidget* parent);

  HyperLink* HomeLink() const { return home_; }
  HyperLink* MailLink() const { return mail_; }
  QLabel* ProductLine() const { return product_; }
  QLabel* SecondLine() const { return second_; }
  IconButton* OkButton() const { return ok_; }

 private:
  LanguageResources lang_;
  QLabel* product_ = nullptr;
  QLabel* second_ = nullptr;
  HyperLink* home_ = nullptr;
  HyperLink* mail_ = nullptr;
  IconButton* ok_ = nullptr;
};

}  // namespace tovek

#endif  // TOVEK_WIDGETS_ABOUT_DIALOG_H_
