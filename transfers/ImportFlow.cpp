#include "transfers/ImportFlow.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgramEnd.h"
#include "store/LocalFolder.h"
#include "transfers/ImportListDialog.h"
#include "transfers/FilePickerDialog.h"
#include "transfers/LocalListWidget.h"
#include "transfers/LocalVolumes.h"
#include "transfers/SaveWithIndicator.h"
#include "transfers/FailureText.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// Lines of left-out paths a message shows before "and N more".
constexpr int kReportLines = 10;

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromLocal(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// The picker opens in last_folder when that is set (where the last pick
// was, also for the import list's Add) and remembers the new one there.
std::optional<QStringList> RunPicker(QWidget* owner, const QStringList& excluded,
                                     QString* last_folder) {
  FilePickerDialog picker(ImportSourceRoots(excluded), excluded, owner);
  if (!last_folder->isEmpty()) picker.OpenAt(*last_folder);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  if (!picker.Picked().isEmpty()) *last_folder = QFileInfo(picker.Picked().first()).path();
  return picker.Picked();
}

}  // namespace

ImportFlow::ImportFlow(ImportHost* host) : host_(host) {
  pick_ = [this](QWidget* owner) {
    return RunPicker(owner, host_->ExcludedPaths(), &last_pick_folder_);
  };
  confirm_ = [this](QWidget* owner, const QStringList& picked) -> std::optional<QStringList> {
    ImportListDialog
        list([this](QWidget* picker_owner) { return pick_(picker_owner).value_or(QStringList()); },
             owner);
    list.SetImportList(picked);
    if (list.exec() != QDialog::Accepted) return std::nullopt;
    return list.ImportList();
  };
  ask_ = [this](QWidget* owner, const ExistingQuestion& question, bool* apply_to_all) {
    return AskExistingAction(owner, host_->HostLanguage(), question, apply_to_all);
  };
}

bool ImportFlow::AskAboutTakenNames(const QStringList& list, QStringList* kept,
                                    QList<ExistingFile>* choices) {
  StoreEngine* engine = host_->HostEngine();
  std::optional<ExistingFile> for_all;
  for (const QString& path : list) {
    const QString name = QFileInfo(path).fileName();
    const int old = engine->ChildNamed(folder_->index, Local(name));
    // A name no entry bears goes in as it is; should an earlier path of
    // the list take it first, the later one is kept beside it.
    ExistingFile choice = ExistingFile::kKeepBoth;
    if (old != 0) {
      if (for_all) {
        choice = *for_all;
      } else {
        ExistingQuestion question;
        question.import = true;
        question.path = name;
        const EntryRecord& r = engine->Record(old);
        question.stored_size = r.Kind == kKindFolder ? -1 : r.Size;
        ReadLocalFacts(path, &question);
        bool all = false;
        choice = ask_(host_->HostWindow(), question, &all);
        if (ProgramEnding()) return false;
        if (all) for_all = choice;
      }
    }
    if (old != 0 && choice == ExistingFile::kSkip) {
      outcome_.skipped_existing << path;
      continue;
    }
    *kept << path;
    *choices << choice;
  }
  return true;
}

int ImportFlow::PickImportList(QStringList* list) {
  QWidget* owner = host_->HostWindow();
  const std::optional<QStringList> picked = pick_(owner);
  if (!picked || ProgramEnding()) return -1;
  const std::optional<QStringList> confirmed = confirm_(owner, *picked);
  if (!confirmed || ProgramEnding()) return -1;
  *list << *confirmed;
  return 1;
}

ImportOutcome ImportFlow::ImportFiles(EntryNode* folder) {
  LanguageResources& lang = host_->HostLanguage();
  QWidget* window = host_->HostWindow();
  const int answer = ShowMessage(window, lang, kTextImportQuestion, QMessageBox::Question,
                                 QMessageBox::Ok | QMessageBox::Cancel);
  // A dialog closed for the program's end ends the command, silently.
  if (ProgramEnding()) return {};
  if (answer != QMessageBox::Ok) {
    ShowMessage(window, lang, kTextImportCancelled, QMessageBox::Information);
    return {};
  }
  QStringList list;
  if (PickImportList(&list) != 1 || ProgramEnding()) return {};
  folder_ = folder;
  excluded_.clear();
  return Run(list);
}

ImportOutcome ImportFlow::ImportDropped(const QStringList& paths, EntryNode* folder) {
  if (paths.isEmpty() || ProgramEnding()) return {};
  // What the picker never offers is not imported by a drop either: the
  // disk itself and the mirror.
  const QStringList excluded = host_->ExcludedPaths();
  QStringList kept;
  excluded_.clear();
  for (const QString& path : paths) (IsExcludedPath(path, excluded) ? excluded_ : kept) << path;
  folder_ = folder;
  if (kept.isEmpty()) {
    outcome_ = ImportOutcome{};
    outcome_.end = ImportOutcome::End::kFinished;
    outcome_.excluded = excluded_;
    outcome_.saved = true;  // nothing changed
    Report(outcome_);
    return outcome_;
  }
  return Run(kept);
}

ImportOutcome ImportFlow::Run(const QStringList& asked_list) {
  outcome_ = ImportOutcome{};
  outcome_.excluded = excluded_;
  QStringList list;
  choices_.clear();
  if (!AskAboutTakenNames(asked_list, &list, &choices_)) return outcome_;
  if (list.isEmpty()) {
    // Every path was skipped at the question: nothing changed.
    outcome_.end = ImportOutcome::End::kFinished;
    outcome_.saved = true;
    Report(outcome_);
    return outcome_;
  }
  // The window stays where and as it is: the wait window is modal over it.
  ImportNeed need;
  if (ImportListed(list, kMeasure, &need) != 1) return outcome_;
  outcome_.need = need;
  if (ImportListed(list, kImport, &need) != 1) return outcome_;
  // The save runs whatever happened: the files that were imported are
  // on the disk and only the tables still have to point at them.
  outcome_.saved =
      SaveWithIndicator(host_->HostEngine(), host_->HostLanguage().Text(kTextBusySaving)).ok();
  host_->ImportedInto(folder_);
  Report(outcome_);
  return outcome_;
}

int ImportFlow::ImportListed(const QStringList& list, Mode mode, ImportNeed* need) {
  LanguageResources& lang = host_->HostLanguage();
  StoreEngine* engine = host_->HostEngine();
  if (mode == kMeasure) {
    std::vector<std::string> paths;
    for (const QString& p : list) paths.push_back(Local(p));
    const int64_t free_records = FreeRoom(*engine).free_records;
    ImportNeed measured = *need;
    Env* env = engine->env();
    const Status ran =
        RunInJob(lang.Text(kTextBusyMeasuring), [&paths, &measured, free_records, env] {
          for (const std::string& p : paths) {
            if (measured.records > free_records) break;  // cannot fit: no need to count on
            MeasureImportPath(env, p, &measured, free_records);
          }
        });
    // Refused (another job runs, and the user was told): nothing added.
    if (!ran.ok()) return -1;
    *need = measured;
    return 1;
  }

  if (!Fits(*need, FreeRoom(*engine))) {
    outcome_.end = ImportOutcome::End::kNoRoom;
    ShowMessage(host_->HostWindow(), lang, kTextImportNoRoom, QMessageBox::Warning);
    return -1;
  }
  EntryNode* folder = folder_;
  ImportOutcome& outcome = outcome_;
  // Paths listed without the question (tests) keep both on a name in the way.
  QList<ExistingFile> choices = choices_;
  while (choices.size() < list.size()) choices << ExistingFile::kKeepBoth;
  TransferReport report;
  Job job(
      lang.Text(kTextBusyImporting),
      [engine, folder, &list, &choices, &outcome, &report](Job& j) {
        report.progress = &j.Progress();
        const int parent = folder->index;
        int next = 0;
        for (; next < list.size(); ++next) {
          if (j.StopRequested()) {
            report.stopped = true;
            break;
          }
          const QString& path = list[next];
          ImportedEntry result;
          // A failure is in the report; the loop below looks at it.
          engine->ImportEntry(parent, Local(path), choices[next], &result, &report).IgnoreError();
          if (result.done == ImportedEntry::Done::kReplaced) ++outcome.replaced;
          if (result.done == ImportedEntry::Done::kRenamed && result.index != 0) {
            const bool not_whole = choices[next] == ExistingFile::kReplace;
            outcome.renamed.append({path, FromLocal(result.name), not_whole});
          }
          if (report.stopped) {
            ++next;  // this one was begun
            break;
          }
          if (!report.failures.empty() && report.failures.back().device) {
            outcome.end = ImportOutcome::End::kDiskStop;
            ++next;
            break;
          }
        }
        for (int i = next; i < list.size(); ++i) outcome.not_started << list[i];
        // The folder's nodes and mirror entries, made again from the store.
        // New names can move the numbered local names of the entries
        // beside them, so the folder's mirror is emptied first: no
        // placeholder of an old name stays behind.
        FreeNodeChildren(folder);
        // What cannot be removed stays; the rebuild below lists the store.
        DeleteLocalTree(engine->env(), folder->path).IgnoreError();
        engine->BuildEntryTree(folder->path, folder->index, folder, 0);
      },
      static_cast<quint64>(need->bytes), true);
  // Refused (another job runs, and the user was told): nothing added.
  if (!RunJob(job).ok()) return -1;
  outcome.report = report;
  outcome.report.progress = nullptr;
  if (outcome.end != ImportOutcome::End::kDiskStop) {
    outcome.end =
        outcome.report.stopped ? ImportOutcome::End::kUserStop : ImportOutcome::End::kFinished;
  }
  return 1;
}

void ImportFlow::Report(const ImportOutcome& outcome) {
  LanguageResources& lang = host_->HostLanguage();
  QWidget* window = host_->HostWindow();
  const QString details = ImportReportText(lang, outcome);
  if (!outcome.saved) {
    // What was left out still matters when the save failed.
    const QString failed = lang.Text(kTextSaveFailed);
    ShowMessageText(window, lang, details.isEmpty() ? failed : failed + "\n\n" + details,
                    QMessageBox::Critical);
    return;
  }
  if (details.isEmpty()) {
    ShowMessage(window, lang, kTextImportFinished, QMessageBox::Information);
    return;
  }
  ShowMessageText(window, lang, details,
                  outcome.end == ImportOutcome::End::kUserStop ? QMessageBox::Information
                                                               : QMessageBox::Warning);
}

QString ImportReportText(const LanguageResources& lang, const ImportOutcome& outcome) {
  QStringList lines;
  for (const TransferFailure& f : outcome.report.failures) {
    lines << lang.Text(kTextLeftOutLine).arg(FromLocal(f.path), FailureText(lang, f));
  }
  for (const QString& path : outcome.not_started) {
    lines << lang.Text(kTextLeftOutLine).arg(path, lang.Text(kTextNotStarted));
  }
  for (const QString& path : outcome.excluded) {
    lines << lang.Text(kTextLeftOutLine).arg(path, lang.Text(kTextExcludedDrop));
  }
  for (const QString& path : outcome.skipped_existing) {
    lines << lang.Text(kTextLeftOutLine).arg(path, lang.Text(kTextSkippedExistingEntry));
  }
  QStringList renamed;
  for (const ImportOutcome::Renamed& r : outcome.renamed) {
    renamed << lang.Text(r.not_whole ? kTextNotWholeKeptBeside : kTextImportRenamedLine)
                   .arg(r.path, r.stored_as);
  }
  if (lines.isEmpty() && outcome.end == ImportOutcome::End::kFinished) {
    // Everything was imported; entries stored under another name are told
    // all the same.
    if (renamed.isEmpty()) return {};
    return lang.Text(kTextImportFinished) + "\n\n" + renamed.join('\n');
  }
  lines << renamed;
  const auto left_out = lines.size();
  if (lines.size() > kReportLines) {
    lines = lines.mid(0, kReportLines);
    lines << lang.Text(kTextMoreLeftOut).arg(left_out - kReportLines);
  }
  QString head;
  const int64_t entries = outcome.report.entries_done;
  const QString done = QString::number(entries);
  switch (outcome.end) {
    case ImportOutcome::End::kDiskStop: head = lang.Text(kTextImportStoppedByDisk); break;
    case ImportOutcome::End::kUserStop:
      head =
          lang.Text(text::CountText(entries, kTextImportStoppedByUserOne, kTextImportStoppedByUser))
              .arg(done);
      break;
    default:
      head = lang.Text(text::CountText(entries, kTextImportPartlyOne, kTextImportPartly)).arg(done);
      break;
  }
  return head + "\n\n" + lines.join('\n');
}

QStringList DroppedLocalPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (!path.isEmpty() && !paths.contains(path)) paths << path;
  }
  return paths;
}

}  // namespace tovek
