// Import: local files (and, by drag and drop, folders) into a folder of the
// store.  The flow asks, lets the user pick and confirm the files, asks
// about each name the folder holds already (Replace, Skip, Keep both), checks
// that the store has room for them (whole blocks per file, a record per
// entry), runs the import as a job under the wait window with
// progress and Cancel, saves the store's tables, and tells the user what
// was imported and what was not.
#ifndef TOVEK_TRANSFERS_IMPORT_FLOW_H_
#define TOVEK_TRANSFERS_IMPORT_FLOW_H_

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "store/EntryNode.h"
#include "store/ImportRoom.h"
#include "store/StoreEngine.h"
#include "transfers/ExistingFileQuestion.h"

class LanguageResources;
class QWidget;

namespace tovek {

// What the import needs from the window it runs in.
class ImportHost {
 public:
  virtual ~ImportHost() = default;
  // Owner of the messages; hidden while the long work runs.
  virtual QWidget* HostWindow() = 0;
  virtual LanguageResources& HostLanguage() = 0;
  virtual StoreEngine* HostEngine() = 0;
  // Resolved paths the file picker never offers (the disk, the mirror).
  virtual QStringList ExcludedPaths() = 0;
  // folder's nodes were rebuilt from the store (and its mirror folder
  // holds the new entries): the window updates the views showing it and
  // the free-space pane.
  virtual void ImportedInto(EntryNode* folder) = 0;
};

// How one import ended, for the final message and for tests.
struct ImportOutcome {
  enum class End {
    kDeclined,  // the question, the picker or the list was cancelled
    kNoRoom,    // the room check refused the list; nothing added
    kFinished,  // every listed path was tried
    kUserStop,  // Cancel during the import
    kDiskStop,  // the disk failed; the rest was not tried
  };
  End end = End::kDeclined;
  ImportNeed need;
  TransferReport report;    // progress is cleared
  QStringList not_started;  // listed paths the import never reached
  QStringList excluded;     // dropped paths never imported (the disk, the mirror)
  // Listed paths whose name the folder held, left alone at the question.
  QStringList skipped_existing;
  // Paths stored under another name than their own: kept beside an entry
  // of their name, or (not_whole) a folder that did not come in whole and
  // so replaced nothing.
  struct Renamed {
    QString path;
    QString stored_as;
    bool not_whole = false;
  };
  QList<Renamed> renamed;
  int replaced = 0;  // entries put in the place of one of their name
  bool saved = false;
};

class ImportFlow {
 public:
  // The file picker and the import list dialog, replaceable for tests.
  // Either gives no value when the user cancelled.
  using PickFiles = std::function<std::optional<QStringList>(QWidget* owner)>;
  using ConfirmList =
      std::function<std::optional<QStringList>(QWidget* owner, const QStringList& picked)>;
  // Asked (on the GUI thread, before the import starts) for each listed
  // path whose name an entry of the folder bears; sets *apply_to_all when
  // the answer holds for the rest of the list.
  using AskExisting = std::function<ExistingFile(QWidget* owner, const ExistingQuestion& question,
                                                 bool* apply_to_all)>;

  explicit ImportFlow(ImportHost* host);

  // The Import command, into folder.
  ImportOutcome ImportFiles(EntryNode* folder);
  // Files and folders dropped on the window, into folder: the same room
  // check, job, save and report, without the question and the dialogs and
  // without the limit of ten.  The paths the picker never offers (the
  // disk, the mirror) are left out and named in the report.
  ImportOutcome ImportDropped(const QStringList& paths, EntryNode* folder);

  // The picker, then the import list dialog.  1 with *list filled, -1
  // when the user cancelled either.
  int PickImportList(QStringList* list);

  enum Mode { kMeasure = 2, kImport = 3 };
  // kMeasure adds the room the list needs to *need (under the wait
  // window); kImport checks *need against the store's free room and, when
  // it fits, imports the list into the flow's folder as a job.  -1 when
  // kImport refused for lack of room (message kTextImportNoRoom, the outcome's end
  // kNoRoom, nothing changed) or when another job was running (told,
  // nothing changed), otherwise 1.
  int ImportListed(const QStringList& list, Mode mode, ImportNeed* need);

  void SetPickFiles(PickFiles pick) { pick_ = std::move(pick); }
  void SetConfirmList(ConfirmList confirm) { confirm_ = std::move(confirm); }
  void SetAskExisting(AskExisting ask) { ask_ = std::move(ask); }

 private:
  ImportOutcome Run(const QStringList& list);
  // Asks about each path of list whose name the folder holds already:
  // the paths left to import, each with what a name in the way gets.
  // Skipped ones go into outcome_.skipped_existing.  False when the
  // program is ending (nothing is imported).
  bool AskAboutTakenNames(const QStringList& list, QStringList* kept, QList<ExistingFile>* choices);
  void Report(const ImportOutcome& outcome);

  ImportHost* host_;
  PickFiles pick_;
  ConfirmList confirm_;
  AskExisting ask_;
  QString last_pick_folder_;     // where the picker's last pick was
  QList<ExistingFile> choices_;  // of the list being imported, one per path
  EntryNode* folder_ = nullptr;
  QStringList excluded_;  // of the drop under way
  ImportOutcome outcome_;
};

// The final message of an import that did not simply finish: what was
// imported and each path left out with its reason (at most a few lines,
// then how many more).  Empty when everything was imported.
QString ImportReportText(const LanguageResources& lang, const ImportOutcome& outcome);

// The local paths of dropped URLs (local files only, "file:" URLs).
QStringList DroppedLocalPaths(const QList<QUrl>& urls);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_IMPORT_FLOW_H_
