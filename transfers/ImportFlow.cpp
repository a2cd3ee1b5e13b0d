#include "transfers/ImportFlow.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ProgramEnd.h"
#include "store/LocalFolder.h"
#include "transfers/FileCheckInList.h"
#include "transfers/FileOpen.h"
#include "transfers/LocalListWidget.h"
#include "transfers/LocalVolumes.h"
#include "transfers/SaveWithIndicator.h"
#include "transfers/TransferJob.h"
#include "transfers/TransferTexts.h"

namespace tovek {

namespace {

// Lines of left-out paths a message shows before "and N more".
constexpr int kReportLines = 10;

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromLocal(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::optional<QStringList> RunPicker(QWidget* owner, const QStringList& excluded) {
  CFileOpenDlg picker(ImportSourceRoots(excluded), excluded, owner);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return picker.Picked();
}

}  // namespace

ImportFlow::ImportFlow(ImportHost* host) : host_(host) {
  pick_ = [this](QWidget* owner) { return RunPicker(owner, host_->ExcludedPaths()); };
  confirm_ = [this](QWidget* owner, const QStringList& picked) -> std::optional<QStringList> {
    CFileCheckInListDlg list(
        [this](QWidget* picker_owner) { return pick_(picker_owner).value_or(QStringList()); },
        owner);
    list.SetImportList(picked);
    if (list.exec() != QDialog::Accepted) return std::nullopt;
    return list.ImportList();
  };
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
  const int answer = ShowMessage(window, lang, text::kImportQuestion, QMessageBox::Question,
                                 QMessageBox::Ok | QMessageBox::Cancel);
  // A dialog closed for the program's end ends the command, silently.
  if (ProgramEnding()) return {};
  if (answer != QMessageBox::Ok) {
    ShowMessage(window, lang, text::kImportCancelled, QMessageBox::Information);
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

ImportOutcome ImportFlow::Run(const QStringList& list) {
  outcome_ = ImportOutcome{};
  outcome_.excluded = excluded_;
  QWidget* window = host_->HostWindow();
  window->hide();
  ImportNeed need;
  ImportListed(list, kMeasure, &need);
  outcome_.need = need;
  if (ImportListed(list, kImport, &need) != 1) {
    outcome_.end = ImportOutcome::End::kNoRoom;
    return outcome_;
  }
  // The save runs whatever happened: the files that were imported are
  // on the disk and only the tables still have to point at them.
  outcome_.saved = SaveWithIndicator(host_->HostEngine(),
                                     host_->HostLanguage().Text(text::kSaving)).ok();
  host_->ImportedInto(folder_);
  window->show();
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
    *need = RunUnderWaitWindow(lang.Text(text::kMeasuring), [paths, start = *need, free_records] {
      ImportNeed measured = start;
      for (const std::string& p : paths) {
        if (measured.records > free_records) break;  // cannot fit: no need to count on
        MeasureImportPath(p, &measured, free_records);
      }
      return measured;
    });
    return 1;
  }

  if (!Fits(*need, FreeRoom(*engine))) {
    host_->HostWindow()->show();
    ShowMessage(host_->HostWindow(), lang, text::kNoRoom, QMessageBox::Warning);
    return -1;
  }
  EntryNode* folder = folder_;
  ImportOutcome& outcome = outcome_;
  TransferJob job(
      static_cast<quint64>(need->bytes), lang.Text(text::kImporting),
      [engine, folder, &list, &outcome](TransferJob& j) {
        TransferReport& report = j.Report();
        const int parent = folder->index;
        int next = 0;
        for (; next < list.size(); ++next) {
          if (j.StopRequested()) {
            report.stopped = true;
            break;
          }
          const QString& path = list[next];
          const std::string local = Local(path);
          // Each failure is in the report, which the outcome shows.
          if (QFileInfo(path).isDir()) {
            engine->ImportFolder(parent, local, nullptr, &report).IgnoreError();
          } else {
            engine->ImportFile(parent, local, nullptr, &report).IgnoreError();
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
        DeleteLocalTree(folder->path).IgnoreError();
        engine->BuildEntryTree(folder->path, folder->index, folder, 0);
      });
  RunTransferJob(&job);
  outcome.report = job.Report();
  outcome.report.progress = nullptr;
  if (outcome.end != ImportOutcome::End::kDiskStop) {
    outcome.end = outcome.report.stopped ? ImportOutcome::End::kUserStop
                                         : ImportOutcome::End::kFinished;
  }
  return 1;
}

void ImportFlow::Report(const ImportOutcome& outcome) {
  LanguageResources& lang = host_->HostLanguage();
  QWidget* window = host_->HostWindow();
  const QString details = ImportReportText(lang, outcome);
  if (!outcome.saved) {
    // What was left out still matters when the save failed.
    const QString failed = lang.Text(text::kSaveFailed);
    ShowMessageText(window, lang, details.isEmpty() ? failed : failed + "\n\n" + details,
                    QMessageBox::Critical);
    return;
  }
  if (details.isEmpty()) {
    ShowMessage(window, lang, text::kImportFinished, QMessageBox::Information);
    return;
  }
  ShowMessageText(window, lang, details,
                  outcome.end == ImportOutcome::End::kUserStop ? QMessageBox::Information
                                                                : QMessageBox::Warning);
}

QString ImportReportText(const LanguageResources& lang, const ImportOutcome& outcome) {
  QStringList lines;
  for (const TransferFailure& f : outcome.report.failures) {
    lines << lang.Text(text::kLeftOutLine).arg(FromLocal(f.path), FailureText(lang, f));
  }
  for (const QString& path : outcome.not_started) {
    lines << lang.Text(text::kLeftOutLine).arg(path, lang.Text(text::kNotStarted));
  }
  for (const QString& path : outcome.excluded) {
    lines << lang.Text(text::kLeftOutLine).arg(path, lang.Text(text::kExcludedDrop));
  }
  if (lines.isEmpty() && outcome.end == ImportOutcome::End::kFinished) return {};
  const auto left_out = lines.size();
  if (lines.size() > kReportLines) {
    lines = lines.mid(0, kReportLines);
    lines << lang.Text(text::kMoreLeftOut).arg(left_out - kReportLines);
  }
  QString head;
  const QString done = QString::number(outcome.report.entries_done);
  switch (outcome.end) {
    case ImportOutcome::End::kDiskStop:
      head = lang.Text(text::kImportStoppedByDisk);
      break;
    case ImportOutcome::End::kUserStop:
      head = lang.Text(text::kImportStoppedByUser).arg(done);
      break;
    default:
      head = lang.Text(text::kImportPartly).arg(done);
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
