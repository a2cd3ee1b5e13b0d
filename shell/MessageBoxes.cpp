/*
 * Shows a modal message box under the caption from the language resources, or passes the same
 * content to an installed hook, whose result then stands for the button pressed. Both ways of
 * showing a message meet in ShowMessageText, so the hook catches them all.
 */
#include "shell/MessageBoxes.h"

#include "shell/LanguageResources.h"

namespace {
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
  return box.exec();
}

void SetMessageHookForTesting(std::function<int(const MessageRecord&)> hook) {
  // An empty function brings the real boxes back.
  Hook() = std::move(hook);
}
