/*
 * Builds, labels and runs the modal message boxes, with one way round them for tests. A numbered
 * text is looked up and passed on as a composed one; the text then goes either to the installed
 * hook or into a real box. The confirmation question takes the same two ways but swaps in its own
 * Ok label. The hook is state shared by the whole process and stays until it is replaced or set
 * empty.
 */
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QTextDocument>

#include "widgets/LanguageResources.h"
#include "widgets/TextIds.h"

namespace {


void LabelButton(QMessageBox* box, QMessageBox::StandardButton which, const QString& text) {
  // button() gives null when the box was made without that button, and an empty text means the
  // table has no such entry; Qt's own label then stays.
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
                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton default_button) {
  return ShowMessageText(owner, lang, lang.Text(string_id), icon, buttons, default_button);
}

QString WrappableText(const QString& text) {
  constexpr int kLongestRun = 24;
  constexpr QChar kZeroWidthSpace(0x200B);
  QString out;
  out.reserve(text.size() + text.size() / kLongestRun);
  // Counts the characters since the last place a line can break. Of 50 letters, the 25th and the
  // 49th get a break before them; 24 letters get none. Surrogates lie above 0x2E80 and reset the
  // count, so a pair is never split.
  int run = 0;
  for (const QChar c : text) {
    // Text of the wide scripts (Chinese, ...) breaks between any two
    // characters already.
    if (c.isSpace() || c.unicode() >= 0x2E80) {
      run = 0;
    } else if (run == kLongestRun && !c.isLowSurrogate()) {
      out += kZeroWidthSpace;
      run = 0;
    }
    out += c;
    if (!c.isSpace() && c.unicode() < 0x2E80) ++run;
  }
  return out;
}

QString PlainToolTip(const QString& text) {
  // The conversion escapes the markup, so its characters are shown as typed. Other text is
  // returned unchanged.
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const LanguageResources& lang,
                                            const QString& text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton default_button) {
  auto box = std::make_unique<QMessageBox>(icon, lang.MessageCaption(), WrappableText(text),
                                           buttons, owner);
  if (default_button != QMessageBox::NoButton) box->setDefaultButton(default_button);
  // Under Qt's automatic format a file name that looks like markup would be rendered as rich text.
  box->setTextFormat(Qt::PlainText);
  // The buttons speak the window's language, not the desktop's.
  LabelButton(box.get(), QMessageBox::Ok, lang.Text(tovek::kTextOk));
  LabelButton(box.get(), QMessageBox::Cancel, lang.Text(tovek::kTextCancel));
  return box;
}

int ShowMessageText(QWidget* owner, const LanguageResources& lang, const QString& text,
                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                    QMessageBox::StandardButton default_button) {
  // The hook gets the text before any break points are added, so it can be compared with the
  // original.
  if (Hook()) {
    return Hook()(MessageRecord{lang.MessageCaption(), text, icon, buttons, default_button});
  }
  return MakeMessageBox(owner, lang, text, icon, buttons, default_button)->exec();
}

int AskToConfirm(QWidget* owner, const LanguageResources& lang, const QString& text,
                 const QString& ok_text) {
  const auto buttons = QMessageBox::Ok | QMessageBox::Cancel;
  if (Hook()) {
    return Hook()(MessageRecord{lang.MessageCaption(), text, QMessageBox::Question, buttons,
                                QMessageBox::Cancel, ok_text});
  }
  auto box = MakeMessageBox(owner, lang, text, QMessageBox::Question, buttons, QMessageBox::Cancel);
  // Replaces the general Ok label that MakeMessageBox has just set.
  if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->setText(ok_text);
  // Any result other than Ok, such as Escape, counts as Cancel.
  return box->exec() == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
}

void SetMessageHookForTesting(std::function<int(const MessageRecord&)> hook) {
  Hook() = std::move(hook);
}
