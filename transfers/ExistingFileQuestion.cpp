/*
 * Puts together and asks the question shown when a transfer meets an existing name, and turns the
 * clicked button into an answer. The facts are gathered into an ExistingQuestion first, the text
 * is made from that alone, and the message box shows the text. The other ways to ask all end in
 * the same box, so its buttons, default and escape behave alike for exports and imports.
 */
#include "transfers/ExistingFileQuestion.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "widgets/LanguageResources.h"
#include "widgets/SizeText.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// The sign has to be tested before formatting, because -1 is a marker and not a size.
QString SizeOrFolder(const LanguageResources& lang, qint64 size) {
  return size < 0 ? lang.Text(kTextExistingFolder) : FormatSize(static_cast<double>(size));
}

}  // namespace

void ReadLocalFacts(const QString& local_path, ExistingQuestion* question) {
  const QFileInfo info(local_path);
  // With nothing at the path the question keeps its values, -1 and an invalid time if it is fresh.
  // QFileInfo follows links, so a link whose target is gone counts as nothing here.
  if (!info.exists()) return;
  question->local_size = info.isDir() ? -1 : info.size();
  question->local_modified = info.lastModified();
}

QString ExistingQuestionText(const LanguageResources& lang, const ExistingQuestion& question) {
  QString local = SizeOrFolder(lang, question.local_size);
  // The size text is wrapped into a longer one with the time only when the time is known;
  // otherwise the size stands alone.
  if (question.local_modified.isValid()) {
    local =
        lang.Text(kTextExistingModified)
            .arg(local, QLocale::system().toString(question.local_modified, QLocale::ShortFormat));
  }
  const QString stored = SizeOrFolder(lang, question.stored_size);
  const QString on_computer = lang.Text(kTextExistingOnComputer).arg(local);
  const QString in_area = lang.Text(kTextExistingInArea).arg(stored);
  if (question.import) {
    // The entry in the private area is the one replaced: it comes first.
    return lang.Text(kTextImportExistingQuestion).arg(question.path) + "\n\n" + in_area + '\n' +
           on_computer;
  }
  return lang.Text(kTextExistingQuestion).arg(question.path) + "\n\n" + on_computer + '\n' +
         in_area;
}

// Blocks in exec() until the box is closed. The buttons and the check box belong to box, so they
// are read before it goes out of scope.
ExistingAnswer AskExistingFile(QWidget* owner, const LanguageResources& lang,
                               const ExistingQuestion& question, bool* apply_to_all) {
  QMessageBox box(QMessageBox::Question, lang.MessageCaption(),
                  ExistingQuestionText(lang, question), QMessageBox::NoButton, owner);
  box.setObjectName(QStringLiteral("existingFileQuestion"));
  // The path holds stored names: shown as they stand, never as markup.
  box.setTextFormat(Qt::PlainText);
  // Replace and Keep both share a role, so the answer is found by comparing the clicked button's
  // pointer and not by role.
  QPushButton* replace = box.addButton(lang.Text(kTextReplace), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(lang.Text(kTextSkip), QMessageBox::RejectRole);
  QPushButton* both = box.addButton(lang.Text(kTextKeepBoth), QMessageBox::AcceptRole);
  replace->setObjectName(QStringLiteral("replaceButton"));
  skip->setObjectName(QStringLiteral("skipButton"));
  both->setObjectName(QStringLiteral("keepBothButton"));
  // Nothing is replaced by a stray Enter.
  box.setDefaultButton(both);
  // Escape and closing the window count as a click on Skip.
  box.setEscapeButton(skip);
  auto* all =
      new QCheckBox(lang.Text(question.import ? kTextApplyToAllImport : kTextApplyToAll), &box);
  all->setObjectName(QStringLiteral("applyToAll"));
  box.setCheckBox(all);
  box.exec();
  // Set whichever button was used, so a ticked box with Escape means skip for the rest too. A null
  // pointer is allowed and drops the tick.
  if (apply_to_all) *apply_to_all = all->isChecked();
  if (box.clickedButton() == replace) return ExistingAnswer::kReplace;
  if (box.clickedButton() == both) return ExistingAnswer::kKeepBoth;
  return ExistingAnswer::kSkip;
}

ExistingFile AskExistingAction(QWidget* owner, const LanguageResources& lang,
                               const ExistingQuestion& question, bool* apply_to_all) {
  switch (AskExistingFile(owner, lang, question, apply_to_all)) {
    case ExistingAnswer::kReplace: return ExistingFile::kReplace;
    case ExistingAnswer::kKeepBoth: return ExistingFile::kKeepBoth;
    // Skip leaves the switch for the final return, which also catches a value outside the enum, so
    // the fallback never replaces a file.
    case ExistingAnswer::kSkip: break;
  }
  return ExistingFile::kSkip;
}

ExistingAnswer AskExistingFile(QWidget* owner, const LanguageResources& lang, const QString& path,
                               bool* apply_to_all) {
  // import stays false, so the export's wording is used, with the local side shown first.
  ExistingQuestion question;
  question.path = path;
  ReadLocalFacts(path, &question);
  return AskExistingFile(owner, lang, question, apply_to_all);
}

}  // namespace tovek
