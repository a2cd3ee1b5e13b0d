// The question an export asks before a local file of the same name would be
// replaced: Replace, Skip or Keep both (the entry is written beside it as
// "name (2)"), with a box to give the same answer for the rest of the
// export.
#ifndef TOVEK_TRANSFERS_EXISTING_FILE_QUESTION_H_
#define TOVEK_TRANSFERS_EXISTING_FILE_QUESTION_H_

#include <QString>

class LanguageResources;
class QWidget;

namespace tovek {

enum class ExistingAnswer { kReplace, kSkip, kKeepBoth };

// Asks modally over owner about the local file at path.  *apply_to_all is
// set from the box.  Closing the box without an answer skips the file.
ExistingAnswer AskExistingFile(QWidget* owner, const LanguageResources& lang,
                               const QString& path, bool* apply_to_all);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_EXISTING_FILE_QUESTION_H_
