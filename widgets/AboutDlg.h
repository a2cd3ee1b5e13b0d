// The about box: banner, product line, a second line, the program's icon,
// the home-page link (the installed manual), the contact link (the shipped
// contact text) and OK.
#ifndef TOVEK_WIDGETS_ABOUT_DLG_H_
#define TOVEK_WIDGETS_ABOUT_DLG_H_

#include <QDialog>

#include "widgets/LanguageResources.h"

class CButtonST;
class CHyperLink;
class QLabel;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // Builds the box over parent, runs it modally and deletes it.
  static void ShowModal(QWidget* parent);

  CHyperLink* HomeLink() const { return home_; }
  CHyperLink* MailLink() const { return mail_; }
  QLabel* ProductLine() const { return product_; }
  QLabel* SecondLine() const { return second_; }
  CButtonST* OkButton() const { return ok_; }

 private:
  LanguageResources lang_;
  QLabel* product_ = nullptr;
  QLabel* second_ = nullptr;
  CHyperLink* home_ = nullptr;
  CHyperLink* mail_ = nullptr;
  CButtonST* ok_ = nullptr;
};

#endif  // TOVEK_WIDGETS_ABOUT_DLG_H_
