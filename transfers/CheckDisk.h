// Check disk: the store's metadata check and the contents check of every
// file as one job under the wait window (progress and Cancel), then a list
// of what was found (path, problem) in the window's language, from which
// the damaged files can be exported: their bytes go out under
// name.damaged, so the user keeps what can be saved.
#ifndef TOVEK_TRANSFERS_CHECK_DISK_H_
#define TOVEK_TRANSFERS_CHECK_DISK_H_

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "store/StoreEngine.h"

class LanguageResources;
class QPushButton;
class QTreeWidget;

namespace tovek {

// One line of the result list.
struct CheckDiskFinding {
  QString path;     // "H:/photos/a.jpg", or the record / the store for metadata
  QString problem;  // in the window's language
  int index = 0;    // the damaged file's record, 0 for other findings
};

struct CheckDiskOutcome {
  bool stopped = false;  // Cancel: the findings are those made before it
  int files = 0;         // files whose contents were read
  std::vector<CheckDiskFinding> findings;
};

// Runs the check of the open store engine as a job under the wait window
// and fills *outcome; the paths are shown under drive ("H:").  On the GUI
// thread.  Refused (told, nothing checked) while another job runs.
Status RunCheckDisk(StoreEngine* engine, const QString& drive, const LanguageResources& lang,
                    CheckDiskOutcome* outcome);

// The result list with "Export what can be saved" for the damaged files.
class CheckDiskDialog : public QDialog {
  Q_OBJECT

 public:
  // Chooses the folder the damaged files go to; no value when cancelled.
  using ChooseFolder = std::function<std::optional<QString>(QWidget* owner)>;

  CheckDiskDialog(StoreEngine* engine, const LanguageResources& lang, CheckDiskOutcome outcome,
                  QWidget* parent = nullptr);
  void SetChooseFolder(ChooseFolder choose) { choose_ = std::move(choose); }
  QTreeWidget* List() const { return list_; }
  QPushButton* SaveButton() const { return save_; }
  // Exports the damaged files to a chosen folder under the wait window and
  // says what became of them.
  void ExportDamaged();

 private:
  StoreEngine* engine_;
  const LanguageResources& lang_;
  CheckDiskOutcome outcome_;
  QTreeWidget* list_;
  QPushButton* save_;
  ChooseFolder choose_;
};

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_CHECK_DISK_H_
