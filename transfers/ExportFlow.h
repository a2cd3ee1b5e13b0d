// Export: entries of the store out to a folder of this computer.  The
// selection is confirmed in the operation list dialog, the folder chosen in
// the save-to dialog; the sizes come from the node tree, the destination's
// free space is checked before anything is copied, and the copy runs as a
// job with progress and Cancel.  The final message says what was
// exported and what was not.
#ifndef TOVEK_TRANSFERS_EXPORT_FLOW_H_
#define TOVEK_TRANSFERS_EXPORT_FLOW_H_

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "store/EntryNode.h"
#include "store/StoreEngine.h"
#include "transfers/ExistingFileQuestion.h"

class LanguageResources;
class QWidget;

namespace tovek {

class Job;

// What an export needs from the window it runs in.
class ExportHost {
 public:
  virtual ~ExportHost() = default;
  virtual QWidget* HostWindow() = 0;
  virtual LanguageResources& HostLanguage() = 0;
  virtual StoreEngine* HostEngine() = 0;
  virtual EntryNode* HostRootNode() = 0;
  // The mirror folder of the store's root and the open folder as the user
  // sees it ("H:/A").
  virtual QString HostMirrorRoot() = 0;
  virtual QString HostDisplayPath() = 0;
  virtual QString HostDriveName() = 0;
  // The names of the entries selected in the file list, in item order.
  virtual QStringList SelectedNames() = 0;
  // Folders that must never receive an export (the local mirror).
  virtual QStringList ExcludedDestinations() = 0;
};

struct ExportOutcome {
  enum class End {
    kDeclined,  // a dialog was cancelled: nothing copied
    kRefused,   // the destination is the mirror or cannot be used
    kNoRoom,    // the destination's file system is too small: nothing copied
    kFinished,
    kUserStop,  // Cancel during the copy
  };
  End end = End::kDeclined;
  QString destination;
  QStringList listed;   // the confirmed display forms, in export order
  QStringList no_node;  // listed entries the store no longer has
  int64_t total = 0;
  TransferReport report;  // progress is cleared
};

class ExportFlow {
 public:
  // The dialogs, replaceable for tests; no value when cancelled.
  using ConfirmList =
      std::function<std::optional<QStringList>(QWidget* owner, const QString& mirror_root,
                                               const QStringList& entries)>;
  using ChooseFolder = std::function<std::optional<QString>(QWidget* owner, const QString& names)>;
  // Bytes free for the user at a local folder; -1 when unknown.
  using FreeBytesAt = std::function<int64_t(const QString& folder)>;
  // Asked (on the GUI thread) before a local file is replaced; sets
  // *apply_to_all when the answer holds for the rest of the export.
  using AskExisting = std::function<ExistingFile(QWidget* owner, const ExistingQuestion& question,
                                                 bool* apply_to_all)>;

  explicit ExportFlow(ExportHost* host);

  // The Export command: the selected entries of the file list.
  ExportOutcome ExportSelection();
  // The whole-store export: the store's top-level entries straight into
  // the chosen folder.
  ExportOutcome ExportWholeStore();
  // A double-clicked file of the list (name in the open folder): asked,
  // then a folder chosen, then copied like a selection of one.
  ExportOutcome ExportOne(EntryNode* node, const QString& name);

  // The listed entries (display forms) into folder, a folder the program
  // chose itself (a batch of the staging folder): no dialog; the room is
  // checked and the copy runs as a job like any export.  The final message
  // is shown only when something was not exported.
  ExportOutcome ExportListedTo(const QStringList& list, const QString& folder);

  // The selection into a confirmed operation list.  1, or -1 when the user
  // cancelled (the list is left empty).
  int CollectSelection(QStringList* list);
  enum Mode { kDeleteListed = 1, kSumSizes = 2 };
  // kSumSizes adds up the listed entries' sizes into *total (set to 0
  // first) and remembers their nodes for ExportListed; kDeleteListed
  // deletes them from the store (memory only; the caller saves).  An entry
  // without a node gets message kTextEntryWithoutNode, once.  1.
  int ApplyToListedEntries(const QStringList& list, Mode mode, int64_t* total);
  // "a.txt,notes," for the save-to dialog.
  static QString JoinNames(const QStringList& list);
  // Copies the entries ApplyToListedEntries found into destination (a
  // resolved folder) as a job.  False when it did not run because another
  // job was running (told, nothing copied).
  bool ExportListed(int64_t total, const QString& destination, const QStringList& list);

  void SetConfirmList(ConfirmList confirm) { confirm_ = std::move(confirm); }
  void SetChooseFolder(ChooseFolder choose) { choose_ = std::move(choose); }
  void SetFreeBytesAt(FreeBytesAt free) { free_at_ = std::move(free); }
  void SetAskExisting(AskExisting ask) { ask_ = std::move(ask); }

 private:
  struct Listed {
    QString display;
    int index;
  };
  // The chosen folder, resolved; refuses the mirror and a folder that
  // cannot hold total bytes (with a message).  Empty when refused.
  QString CheckDestination(const QString& chosen, int64_t total, ExportOutcome::End* end);
  // Exports the listed entries (outcome_.total bytes, found by
  // ApplyToListedEntries) into the chosen folder once CheckDestination
  // accepts it, then reports: always, or only when the report has something
  // to say (a copy handed to another program).
  enum class ReportWhen { kAlways, kWhenSomethingToSay };
  ExportOutcome ExportInto(const QString& chosen, const QStringList& list, ReportWhen when);
  void Report(const ExportOutcome& outcome);
  // The engine's question for an existing local file: asks on the GUI
  // thread through job (the work waits), remembering an answer given for
  // all.  Given the local path and the stored file's size.
  std::function<ExistingFile(const std::string&, int64_t)> ExistingAsker(Job& job);

  ExportHost* host_;
  AskExisting ask_;
  ConfirmList confirm_;
  ChooseFolder choose_;
  FreeBytesAt free_at_;
  std::vector<Listed> found_;
  ExportOutcome outcome_;
};

// The final message of an export: empty when everything listed was
// exported under its own name; otherwise what was exported and each
// entry that was not (or went under another name), with the reason.
QString ExportReportText(const LanguageResources& lang, const ExportOutcome& outcome);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_EXPORT_FLOW_H_
