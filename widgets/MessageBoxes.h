// Message boxes of the program: every one carries its window's caption
// (LanguageResources::MessageCaption) and a text by number.
#ifndef TOVEK_WIDGETS_MESSAGE_BOXES_H_
#define TOVEK_WIDGETS_MESSAGE_BOXES_H_

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class LanguageResources;

// Shows text string_id modally over owner; returns the button pressed
// (QMessageBox::StandardButton). default_button is the one Enter presses
// (NoButton: the box's usual choice, its accepting button).
int ShowMessage(QWidget* owner, const LanguageResources& lang, int string_id,
                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton default_button = QMessageBox::NoButton);
// The same with a text the caller composed.
int ShowMessageText(QWidget* owner, const LanguageResources& lang, const QString& text,
                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                    QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// A question whose Ok button says what it does ("Delete"), with Cancel as
// the button Enter presses; returns QMessageBox::Ok or Cancel.
int AskToConfirm(QWidget* owner, const LanguageResources& lang, const QString& text,
                 const QString& ok_text);

// The text as a message box shows it: a run of more than 24 characters
// without a space (a long name or path) gets invisible break points, so
// every text wraps inside its box.
QString WrappableText(const QString& text);
// A tooltip that shows text as it stands: Qt renders a tooltip that looks
// like markup as rich text, so a stored name such as "<h1>x" would
// otherwise become a heading.
QString PlainToolTip(const QString& text);
// The box ShowMessageText runs (caption, icon, buttons in the window's
// language, text wrapped inside the box).
std::unique_ptr<QMessageBox> MakeMessageBox(
    QWidget* owner, const LanguageResources& lang, const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// Tests observe (and answer) message boxes without a modal loop: while a
// hook is set, ShowMessage* calls it instead of showing a box and returns
// its answer.
struct MessageRecord {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button;
  QString ok_text;  // the Ok button's own label (AskToConfirm); empty: the usual one
};
void SetMessageHookForTesting(std::function<int(const MessageRecord&)> hook);

#endif  // TOVEK_WIDGETS_MESSAGE_BOXES_H_
