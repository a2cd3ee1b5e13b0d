/*
 * Exports entries of the open store into a local folder, from the choice of entries and
 * destination to the closing message. Each public export resets outcome_, gathers what to copy and
 * its total size, has the destination checked against that total, copies in a job and reports.
 * Listed exports pass their entries to the copy through found_, so it must be filled before
 * ExportInto; the whole store goes out as its root entry without it. Dialogs can stay open while
 * the program starts to end, so ProgramEnding is tested after them before work goes on.
 */
#include "transfers/ExportFlow.h"

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QWidget>

#include "widgets/PathText.h"
#include "widgets/SizeText.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgramEnd.h"
#include "transfers/ExistingFileQuestion.h"
#include "transfers/OperationListDialog.h"
#include "transfers/SaveToDialog.h"
#include "transfers/LocalVolumes.h"
#include "transfers/PathList.h"
#include "transfers/FailureText.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// The most detail lines a report shows before the rest is reduced to a count.
constexpr int kReportLines = 10;

// Local and FromLocal are the one pair of conversions between Qt strings and the engine's byte
// paths; both use the file system's encoding, so a path goes out and comes back by the same rule.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromLocal(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

// Sets the default for each step that asks the user or the system. The flow calls these only
// through its members; two of them capture this, so they must not outlive the flow.
ExportFlow::ExportFlow(ExportHost* host) : host_(host) {
  confirm_ = [](QWidget* owner, const QString& mirror_root,
                const QStringList& entries) -> std::optional<QStringList> {
    OperationListDialog dlg(owner);
    dlg.SetMirrorRoot(mirror_root);
    dlg.SetOperationList(entries);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.OperationList();
  };
  choose_ = [this](QWidget* owner, const QString& names) -> std::optional<QString> {
    SaveToDialog save(owner);
    save.SetExcludedPaths(host_->ExcludedDestinations());
    save.SetNamesText(names);
    // An accepted dialog with an empty destination is treated like a cancelled one, so later steps
    // never get an empty choice.
    if (save.exec() != QDialog::Accepted || save.Destination().isEmpty()) return std::nullopt;
    return save.Destination();
  };
  ask_ = [this](QWidget* owner, const ExistingQuestion& question, bool* apply_to_all) {
    return AskExistingAction(owner, host_->HostLanguage(), question, apply_to_all);
  };
  free_at_ = [](const QString& folder) -> int64_t {
    const QStorageInfo info(folder);
    // -1 stands for unknown free space, and CheckDestination then skips its room test.
    return info.isValid() ? info.bytesAvailable() : -1;
  };
}

// Makes the callback that decides about one existing target. The remembered answer sits behind a
// shared pointer because a std::function may be copied, and all copies must see the same answer.
// It lasts for one asker, so a new job asks afresh. The callback holds a reference to job and must
// not be called after it ends.
std::function<ExistingFile(const std::string&, int64_t)> ExportFlow::ExistingAsker(Job& job) {
  auto for_all = std::make_shared<std::optional<ExistingFile>>();
  return [this, &job, for_all](const std::string& path, int64_t stored_size) {
    // A folder in the way is no file to replace: the copy fails there and
    // is reported, without a question.
    const QFileInfo in_the_way(FromLocal(path));
    // isDir() follows links, so the second test sends a link to a folder on to the question. This
    // comes before the remembered answer, so an earlier "skip all" does not hide a real folder in
    // the way.
    if (in_the_way.isDir() && !in_the_way.isSymLink()) return ExistingFile::kReplace;
    if (*for_all) return **for_all;
    // The program is ending: nothing is asked, and nothing replaced.
    if (ProgramEnding()) return ExistingFile::kSkip;
    ExistingFile answer = ExistingFile::kSkip;
    bool all = false;
    // Asked on the GUI thread while the work waits.
    ExistingQuestion question;
    question.path = FromLocal(path);
    question.stored_size = stored_size;
    // The facts are read before Ask, so the GUI thread only has to show them.
    ReadLocalFacts(question.path, &question);
    // Ask returns only once the question is answered, which is why the lambda may refer to locals.
    // The question gets no owner window.
    answer = job.Ask([&] { return ask_(nullptr, question, &all); });
    // Ticked at the first of five clashing files, the box settles the other four without a
    // question; unticked, the answer holds for this file only.
    if (all) *for_all = answer;
    return answer;
  };
}

// Returns 1 with the confirmed entries appended to *list, or -1 with *list untouched. What counts
// is the list the confirmation returns, which need not equal the selection.
int ExportFlow::CollectSelection(QStringList* list) {
  const QString display = host_->HostDisplayPath();
  QStringList entries;
  for (const QString& name : host_->SelectedNames()) entries << display + '/' + name;
  const std::optional<QStringList> confirmed =
      confirm_(host_->HostWindow(), host_->HostMirrorRoot(), entries);
  // A dialog closed for the program's end ends the command.
  if (!confirmed || ProgramEnding()) return -1;
  *list << *confirmed;
  return 1;
}

QString ExportFlow::JoinNames(const QStringList& list) {
  QString names;
  // Each name is followed by a comma, the last one too: "/a/x.txt" and "/a/y" give "x.txt,y,".
  for (const QString& entry : list) names += LastPathComponent(entry) + ',';
  return names;
}

// Looks up each entry in the listing and either sums and remembers it or deletes it, depending on
// mode. total is touched only for kSumSizes, so it must be valid there and may be null otherwise.
// Entries that are not found are skipped without ending the loop.
int ExportFlow::ApplyToListedEntries(const QStringList& list, Mode mode, int64_t* total) {
  LanguageResources& lang = host_->HostLanguage();
  StoreEngine* engine = host_->HostEngine();
  EntryNode* root = host_->HostRootNode();
  const QString mirror_root = host_->HostMirrorRoot();
  if (mode == kSumSizes) *total = 0;
  // Cleared in both modes, so entries of an earlier run can never be exported by a later one.
  found_.clear();
  QStringList no_node;
  for (const QString& entry : list) {
    EntryNode* node = nullptr;
    // Nodes are found by their path under the mirror root, not by the displayed path, so the entry
    // is translated first.
    const std::string mirror = Local(PlaceholderOf(mirror_root, entry));
    // With no root every entry counts as missing; the null test comes first so that FindNode never
    // gets a null root.
    if (root == nullptr || !FindNode(root, mirror, &node) || node == nullptr) {
      no_node << entry;
      continue;
    }
    if (mode == kSumSizes) {
      *total += node->kind == kKindFile ? node->size : NodeTreeSize(node);
      // The record number is kept, not the node pointer, so the copy does not depend on the
      // listing's nodes staying alive.
      found_.push_back({entry, node->index});
    } else {
      // The node was found in the listing just now: its entry is in use.
      engine->DeleteEntry(node->index).IgnoreError();
    }
  }
  outcome_.no_node = no_node;
  for (int i = 0; i < no_node.size(); ++i) {
    // One warning for each missing entry, shown before any copying; the names reach the final
    // report through outcome_.no_node.
    ShowMessage(host_->HostWindow(), lang, kTextEntryWithoutNode, QMessageBox::Warning);
  }
  return 1;
}

// Returns the resolved folder to write into, or an empty string after telling the user why not.
// *end is written only on a refusal, so the caller presets it.
QString ExportFlow::CheckDestination(const QString& chosen, int64_t total,
                                     ExportOutcome::End* end) {
  LanguageResources& lang = host_->HostLanguage();
  QWidget* window = host_->HostWindow();
  // The folder itself, not a link in its place: the export writes into
  // what the user saw.
  const QFileInfo info(chosen);
  const QString folder = info.canonicalFilePath();
  // canonicalFilePath() is empty when the path does not exist, so a missing folder and a plain
  // file are refused alike.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    *end = ExportOutcome::End::kRefused;
    ShowMessageText(window, lang, lang.Text(kTextBadDestination).arg(chosen), QMessageBox::Warning);
    return {};
  }
  QStringList excluded;
  for (const QString& e : host_->ExcludedDestinations()) {
    excluded << e;
    // Each excluded path is listed as given and with its links resolved, and the chosen folder is
    // tested in both forms as well. Comparing one form only would let a link lead into an excluded
    // place.
    const QString real = QFileInfo(e).canonicalFilePath();
    if (!real.isEmpty()) excluded << real;
  }
  if (IsInsideAny(folder, excluded) || IsInsideAny(info.absoluteFilePath(), excluded)) {
    *end = ExportOutcome::End::kRefused;
    ShowMessageText(window, lang, lang.Text(kTextMirrorDestination).arg(chosen),
                    QMessageBox::Warning);
    return {};
  }
  const int64_t free = free_at_(folder);
  // A total equal to the free space passes: with 400 bytes free, 400 is accepted and 401 refused.
  // A negative value means the space is unknown, and the export goes ahead.
  if (free >= 0 && total > free) {
    *end = ExportOutcome::End::kNoRoom;
    ShowMessageText(window, lang,
                    lang.Text(kTextDestinationFull)
                        .arg(folder, FormatSize(static_cast<double>(total)),
                             FormatSize(static_cast<double>(free))),
                    QMessageBox::Warning);
    return {};
  }
  return folder;
}

bool ExportFlow::ExportListed(int64_t total, const QString& destination, const QStringList& list) {
  Q_UNUSED(list);  // the entries ApplyToListedEntries found, in the list's order
  StoreEngine* engine = host_->HostEngine();
  const std::u16string volume = engine->StoreVolumeName();
  std::vector<std::pair<int, std::string>> work;
  for (const Listed& l : found_) {
    // Every entry lands directly in the destination under its last name part: "H:/photos/a.jpg"
    // goes to "a.jpg" there.
    work.emplace_back(l.index, Local(JoinLocalPath(destination, LastPathComponent(l.display))));
  }
  TransferReport report;
  Job job(
      host_->HostLanguage().Text(kTextBusyExportingFiles),
      [this, engine, volume, work, &report](Job& j) {
        report.progress = &j.Progress();
        // The engine's callback takes only a path, so the size is read from the report at the
        // moment of the question. Capturing the size itself here would fix it before any entry was
        // reached.
        report.existing = [&report, ask = ExistingAsker(j)](const std::string& path) {
          return ask(path, report.asking_size);
        };
        for (const auto& [index, target] : work) {
          // Checked between entries, and noted in the report here because the next entry is never
          // started and so could not record the stop.
          if (j.StopRequested()) {
            report.stopped = true;
            break;
          }
          // Without its log no entry is exported: the rest waits.
          if (report.log_failed) break;
          // Each failure is in the report, which the outcome tells.
          engine->ExportEntry(index, target, volume, &report).IgnoreError();
        }
      },
      static_cast<quint64>(total), true);
  if (!RunJob(job).ok()) return false;
  outcome_.report = report;
  // The pointer leads into the job, which ends with this function, while outcome_ lives on.
  outcome_.report.progress = nullptr;
  outcome_.report.existing = nullptr;  // it reaches into the job's report
  return true;
}

// Confirms the entries, asks for a folder, then sums sizes. The summing must not be left out even
// if the total were known, since it also fills found_ for the copy. A return before ExportInto
// leaves the outcome's end at its default and shows no report.
ExportOutcome ExportFlow::ExportSelection() {
  outcome_ = ExportOutcome{};
  QStringList list;
  if (CollectSelection(&list) != 1) return outcome_;
  outcome_.listed = list;
  const std::optional<QString> chosen = choose_(host_->HostWindow(), JoinNames(list));
  if (!chosen || ProgramEnding()) return outcome_;
  int64_t total = 0;
  ApplyToListedEntries(list, kSumSizes, &total);
  outcome_.total = total;
  return ExportInto(*chosen, list, ReportWhen::kAlways);
}

// The node is still read after both dialogs have closed, so it must stay valid while they are
// open. A null node returns before anything is asked.
ExportOutcome ExportFlow::ExportOne(EntryNode* node, const QString& name) {
  outcome_ = ExportOutcome{};
  LanguageResources& lang = host_->HostLanguage();
  QWidget* window = host_->HostWindow();
  if (node == nullptr ||
      ShowMessage(window, lang, kTextExportOneQuestion, QMessageBox::Question,
                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok ||
      ProgramEnding()) {
    return outcome_;
  }
  const std::optional<QString> chosen = choose_(window, name);
  if (!chosen || ProgramEnding()) return outcome_;
  const QString display = host_->HostDisplayPath() + '/' + name;
  outcome_.listed = {display};
  // Filled straight from the node, replacing what an earlier export left; no lookup is needed, so
  // no_node stays empty.
  found_ = {Listed{display, node->index}};
  outcome_.total = node->kind == kKindFile ? node->size : NodeTreeSize(node);
  return ExportInto(*chosen, outcome_.listed, ReportWhen::kAlways);
}

// Asks for neither entries nor folder, since the caller gives both. A run with nothing to tell
// ends without a message, though warnings about missing entries still appear.
ExportOutcome ExportFlow::ExportListedTo(const QStringList& list, const QString& folder) {
  outcome_ = ExportOutcome{};
  outcome_.listed = list;
  int64_t total = 0;
  ApplyToListedEntries(list, kSumSizes, &total);
  outcome_.total = total;
  return ExportInto(folder, list, ReportWhen::kWhenSomethingToSay);
}

// The shared second half of the listed exports. The caller must have set outcome_.total and found_
// for the same list, because the room test uses one and the copy the other.
ExportOutcome ExportFlow::ExportInto(const QString& chosen, const QStringList& list,
                                     ReportWhen when) {
  ExportOutcome::End end = ExportOutcome::End::kFinished;
  const QString destination = CheckDestination(chosen, outcome_.total, &end);
  if (destination.isEmpty()) {
    outcome_.end = end;
    return outcome_;
  }
  outcome_.destination = destination;
  // If the job did not run, the outcome keeps its default end and no report is shown.
  if (!ExportListed(outcome_.total, destination, list)) return outcome_;
  outcome_.end =
      outcome_.report.stopped ? ExportOutcome::End::kUserStop : ExportOutcome::End::kFinished;
  // An empty report text means full success without renames, which kWhenSomethingToSay passes over
  // in silence.
  if (when == ReportWhen::kAlways || !ExportReportText(host_->HostLanguage(), outcome_).isEmpty()) {
    Report(outcome_);
  }
  return outcome_;
}

// Exports the root entry in one engine call, so neither listed nor found_ plays a part. The order
// matters: the size is measured before the destination check, which needs it for the room test.
ExportOutcome ExportFlow::ExportWholeStore() {
  outcome_ = ExportOutcome{};
  LanguageResources& lang = host_->HostLanguage();
  QWidget* window = host_->HostWindow();
  const std::optional<QString> chosen =
      choose_(window, host_->HostDriveName() + lang.Text(kTextWholeStoreNames));
  if (!chosen || ProgramEnding()) return outcome_;
  ShowMessage(window, lang, kTextWholeStoreNotice, QMessageBox::Information);
  if (ProgramEnding()) return outcome_;
  EntryNode* root = host_->HostRootNode();
  int64_t total = 0;
  // Adding up the whole tree can take long, so it runs as a job of its own; without a listing the
  // total is 0.
  const Status sized = RunInJob(lang.Text(kTextBusyMeasuring),
                                [root, &total] { total = root ? NodeTreeSize(root) : 0; });
  if (!sized.ok()) return outcome_;
  outcome_.total = total;
  ExportOutcome::End end = ExportOutcome::End::kFinished;
  const QString destination = CheckDestination(*chosen, total, &end);
  if (destination.isEmpty()) {
    outcome_.end = end;
    return outcome_;
  }
  outcome_.destination = destination;
  StoreEngine* engine = host_->HostEngine();
  const std::u16string volume = engine->StoreVolumeName();
  const std::string target = Local(destination);
  TransferReport report;
  Job job(
      lang.Text(kTextBusyExportingWholeStore),
      [this, engine, volume, target, &report](Job& j) {
        report.progress = &j.Progress();
        report.existing = [&report, ask = ExistingAsker(j)](const std::string& path) {
          return ask(path, report.asking_size);
        };
        // Each failure is in the report, which the outcome tells.
        engine->ExportEntry(kRootIndex, target, volume, &report).IgnoreError();
      },
      static_cast<quint64>(total), true);
  if (!RunJob(job).ok()) return outcome_;
  outcome_.report = report;
  outcome_.report.progress = nullptr;
  outcome_.report.existing = nullptr;  // it reaches into the job's report
  outcome_.end =
      outcome_.report.stopped ? ExportOutcome::End::kUserStop : ExportOutcome::End::kFinished;
  Report(outcome_);
  return outcome_;
}

// Picks one of three messages: the bare reason for a single failed entry, a short notice when
// there is nothing to tell, or the full report.
void ExportFlow::Report(const ExportOutcome& outcome) {
  LanguageResources& lang = host_->HostLanguage();
  // One file that could not be written: its own reason says it all.
  if (outcome.listed.size() == 1 && outcome.report.failures.size() == 1 &&
      outcome.end == ExportOutcome::End::kFinished && outcome.no_node.isEmpty()) {
    ShowMessageText(host_->HostWindow(), lang,
                    lang.Text(kTextSingleExportFailed)
                        .arg(FailureText(lang, outcome.report.failures.front())),
                    QMessageBox::Critical);
    return;
  }
  const QString details = ExportReportText(lang, outcome);
  if (details.isEmpty()) {
    ShowMessage(host_->HostWindow(), lang, kTextExportFinished, QMessageBox::Information);
    return;
  }
  // Details exist at this point, so all_done can be true only when they consist of renames; that
  // is news and not a warning.
  const bool all_done = outcome.end == ExportOutcome::End::kFinished &&
                        outcome.report.failures.empty() && outcome.no_node.isEmpty() &&
                        outcome.report.skipped.empty();
  ShowMessageText(host_->HostWindow(), lang, details,
                  all_done ? QMessageBox::Information : QMessageBox::Warning);
}

// Lists what was left out first, then the renames, under a head line with the number of entries
// done. An empty result means there is nothing to tell, and both ExportInto and Report rely on
// that.
QString ExportReportText(const LanguageResources& lang, const ExportOutcome& outcome) {
  QStringList lines;
  for (const TransferFailure& f : outcome.report.failures) {
    lines << lang.Text(kTextLeftOutLine).arg(FromLocal(f.path), FailureText(lang, f));
  }
  for (const QString& entry : outcome.no_node) {
    lines << lang.Text(kTextLeftOutLine).arg(entry, lang.Text(kTextEntryWithoutNode));
  }
  for (const std::string& path : outcome.report.skipped) {
    lines << lang.Text(kTextLeftOutLine).arg(FromLocal(path), lang.Text(kTextSkippedExisting));
  }
  QStringList renamed;
  for (const TransferRename& r : outcome.report.renamed) {
    renamed << lang.Text(kTextRenamedLine).arg(FromLocal(r.wanted), FromLocal(r.written));
  }
  // A stopped export never takes this branch, so it gets its head line even with no detail lines.
  if (lines.isEmpty() && outcome.end == ExportOutcome::End::kFinished) {
    // Everything was exported; entries that went under another name are
    // told all the same.
    if (renamed.isEmpty()) return {};
    return lang.Text(kTextExportFinished) + "\n\n" + renamed.join('\n');
  }
  lines << renamed;
  // Taken before the cut, so the closing line can state the rest: 13 lines become the first 10 and
  // a line for 3 more. Renames stand last and are therefore dropped first.
  const auto count = lines.size();
  if (lines.size() > kReportLines) {
    lines = lines.mid(0, kReportLines);
    lines << lang.Text(kTextMoreLeftOut).arg(count - kReportLines);
  }
  // The same number picks the singular or plural text and fills it, so the two cannot disagree.
  const int64_t entries = outcome.report.entries_done;
  const QString done = QString::number(entries);
  const QString head =
      outcome.end == ExportOutcome::End::kUserStop
          ? lang.Text(
                    text::CountText(entries, kTextExportStoppedByUserOne, kTextExportStoppedByUser))
                .arg(done)
          : lang.Text(text::CountText(entries, kTextExportPartlyOne, kTextExportPartly)).arg(done);
  return head + "\n\n" + lines.join('\n');
}

}  // namespace tovek
