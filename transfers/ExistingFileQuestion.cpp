#include "transfers/ExistingFileQuestion.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "widgets/LanguageResources.h"
#include "transfers/TransferTexts.h"

namespace tovek {

ExistingAnswer AskExistingFile(QWidget* owner, const LanguageResources& lang,
                               const QString& path, bool* apply_to_all) {
  QMessageBox box(QMessageBox::Question, lang.MessageCaption(),
                  lang.Text(text::kExistingQuestion).arg(path), QMessageBox::NoButton, owner);
  box.setObjectName(QStringLiteral("existingFileQuestion"));
  // The path holds stored names: shown as they stand, never as markup.
  box.setTextFormat(Qt::PlainText);
  QPushButton* replace = box.addButton(lang.Text(text::kReplace), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(lang.Text(text::kSkip), QMessageBox::RejectRole);
  QPushButton* both = box.addButton(lang.Text(text::kKeepBoth), QMessageBox::AcceptRole);
  replace->setObjectName(QStringLiteral("replaceButton"));
  skip->setObjectName(QStringLiteral("skipButton"));
  both->setObjectName(QStringLiteral("keepBothButton"));
  // Nothing is replaced by a stray Enter.
  box.setDefaultButton(both);
  box.setEscapeButton(skip);
  auto* all = new QCheckBox(lang.Text(text::kApplyToAll), &box);
  all->setObjectName(QStringLiteral("applyToAll"));
  box.setCheckBox(all);
  box.exec();
  if (apply_to_all) *apply_to_all = all->isChecked();
  if (box.clickedButton() == replace) return ExistingAnswer::kReplace;
  if (box.clickedButton() == both) return ExistingAnswer::kKeepBoth;
  return ExistingAnswer::kSkip;
}

}  // namespace tovek
