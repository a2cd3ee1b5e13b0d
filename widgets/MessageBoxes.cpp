#include "widgets/MessageBoxes.h"

#include <QAbstractButton>

#include "widgets/LanguageResources.h"

namespace {

constexpr int kOkTextId = 12001;
constexpr int kCancelTextId = 12101;

void LabelButton(QMessageBox* box, QMessageBox::StandardButton which, const QString& text) {
  if (QAbstractButton* button = box->button(which); button != nullptr && !text.isEmpty()) {
    button->setText(text);
  }
}

std::function<int(const MessageRecord&)>& Hook() {
  static std::function<int(const MessageRecord&)> hook;
  return hook;
}
}  // namespace

int ShowMessage(QWidget* owner, const LanguageResources& lang, int string_id,
                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  return ShowMessageText(owner, lang, lang.Text(string_id), icon, buttons);
}

int ShowMessageText(QWidget* owner, const LanguageResources& lang, const QString& text,
                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  if (Hook()) return Hook()(MessageRecord{lang.MessageCaption(), text, icon, buttons});
  QMessageBox box(icon, lang.MessageCaption(), text, buttons, owner);
  // The buttons speak the window's language, not the desktop's.
  LabelButton(&box, QMessageBox::Ok, lang.Text(kOkTextId));
  LabelButton(&box, QMessageBox::Cancel, lang.Text(kCancelTextId));
  return box.exec();
}

void SetMessageHookForTesting(std::function<int(const MessageRecord&)> hook) {
  Hook() = std::move(hook);
}
