// The question a transfer asks before it would replace a file of the same
// name: an export before a local file is replaced, an import before an
// entry of the private area is.  Replace, Skip or Keep both (the new one
// goes beside it as "name (2)"), with a box to give the same answer for
// the rest of the transfer.  It names the path and shows both files' sizes
// and the local file's modification time.
#ifndef TOVEK_TRANSFERS_EXISTING_FILE_QUESTION_H_
#define TOVEK_TRANSFERS_EXISTING_FILE_QUESTION_H_

#include <QDateTime>
#include <QString>

#include "store/StoreEngine.h"

class LanguageResources;
class QWidget;

namespace tovek {

enum class ExistingAnswer { kReplace, kSkip, kKeepBoth };

// What the question names and shows.
struct ExistingQuestion {
  // Export: the local path that exists.  Import: the path of the entry in
  // the private area that bears the name.
  QString path;
  bool import = false;
  qint64 stored_size = -1;   // the entry in the private area; -1 a folder or unknown
  qint64 local_size = -1;    // the file on this computer; -1 a folder or unknown
  QDateTime local_modified;  // invalid when unknown
};

// Fills the local half of question from the file or folder at local_path.
void ReadLocalFacts(const QString& local_path, ExistingQuestion* question);

// The question's text: the question itself, then one line for each side.
QString ExistingQuestionText(const LanguageResources& lang, const ExistingQuestion& question);

// Asks modally over owner.  *apply_to_all is set from the box.  Closing the
// box without an answer skips the file.
ExistingAnswer AskExistingFile(QWidget* owner, const LanguageResources& lang,
                               const ExistingQuestion& question, bool* apply_to_all);
// The same question, answered as what the engine does with the entry.
ExistingFile AskExistingAction(QWidget* owner, const LanguageResources& lang,
                               const ExistingQuestion& question, bool* apply_to_all);
// The export's question about the local file at path (its facts read here).
ExistingAnswer AskExistingFile(QWidget* owner, const LanguageResources& lang, const QString& path,
                               bool* apply_to_all);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_EXISTING_FILE_QUESTION_H_
