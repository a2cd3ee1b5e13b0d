/*
 * Walks the store's tree to learn every path, runs the metadata and contents checks as one job,
 * and turns their results into a single list of findings that a dialog shows and exports from. A
 * finding's index joins the two halves: only a file found with damaged contents carries its record
 * number there, and the dialog enables its save button and picks the files to export by that
 * number alone. The check has to come first, since the dialog takes the finished outcome and runs
 * no check itself.
 */
#include "transfers/CheckDisk.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "store/DistinctNames.h"
#include "transfers/FailureText.h"
#include "transfers/TransferTexts.h"
#include "widgets/JobRunner.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PathText.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// Every file and folder the tree reaches, with the path the user sees.
struct StorePaths {
  // Indexed by record number, so a record named by a check is looked up directly. A record the
  // walk never reached keeps an empty string, and RunCheckDisk relies on that to tell it has no
  // path.
  std::vector<QString> path = std::vector<QString>(kRecordCount);
  std::vector<int> files;
  int64_t bytes = 0;
};

// Keeps a stack of folders still to open instead of recursing, so a deep tree does not use up the
// call stack. A child's path is built from its folder's, which is set before the folder is pushed:
// under "H:" the folder photos becomes "H:/photos", and a.jpg in it "H:/photos/a.jpg".
StorePaths WalkStore(const StoreEngine& engine, const QString& drive) {
  StorePaths out;
  std::vector<bool> seen(kRecordCount);
  // The root is marked before the loop, so a damaged folder that lists the root as its child can
  // neither open it again nor overwrite its path.
  seen[kRootIndex] = true;
  out.path[kRootIndex] = drive;
  std::vector<int> folders{kRootIndex};
  while (!folders.empty()) {
    const int folder = folders.back();
    folders.pop_back();
    std::vector<int> children;
    // The two lists run in step: names[i] is the name of children[i].
    const std::vector<std::string> names = DistinctChildNames(engine, folder, &children);
    for (std::size_t i = 0; i < children.size(); ++i) {
      const int c = children[i];
      if (seen[static_cast<std::size_t>(c)]) continue;  // a damaged tree: each entry once
      seen[static_cast<std::size_t>(c)] = true;
      out.path[static_cast<std::size_t>(c)] =
          out.path[static_cast<std::size_t>(folder)] + '/' + QString::fromStdString(names[i]);
      if (engine.Record(c).Kind == kKindFolder) {
        folders.push_back(c);
      } else {
        out.files.push_back(c);
        // A negative size counts as 0 and the sum stops at its limit instead of wrapping. The
        // total becomes an unsigned job size later, where a negative sum would turn into a huge
        // one.
        out.bytes = SaturatingAdd(out.bytes, std::max<int64_t>(0, engine.Record(c).Size));
      }
    }
  }
  return out;
}

}  // namespace

// The walk is done on the calling thread before the job starts; the job then fills locals by
// reference, and the findings are built from them once RunJob has returned. The outcome is moved
// to *out only at the end, so a job that did not run leaves *out as it was.
Status RunCheckDisk(StoreEngine* engine, const QString& drive, const LanguageResources& lang,
                    CheckDiskOutcome* out) {
  const StorePaths paths = WalkStore(*engine, drive);
  std::vector<std::string> names;
  // Built in the order of paths.files, so both lists passed to CheckContents describe the same
  // file at the same position.
  for (int f : paths.files) names.push_back(paths.path[static_cast<std::size_t>(f)].toStdString());
  std::vector<StoreProblem> problems;
  std::vector<ContentResult> results;
  bool stopped = false;
  Job job(
      lang.Text(kTextCheckingDisk),
      [&](Job& j) {
        // Only CheckContents is given the job's progress, and of its status only the stop is kept.
        // Errors of single files are read from results below.
        problems = engine->CheckStore();
        stopped = engine->CheckContents(paths.files, false, &results, &j.Progress(), &names)
                      .Is(FailureKind::kStopped);
      },
      static_cast<quint64>(paths.bytes), true);
  if (Status ran = RunJob(job); !ran.ok()) return ran;

  CheckDiskOutcome outcome;
  outcome.stopped = stopped;
  // Index 0 gives the drive itself, a reached record its path, and a record outside the tree its
  // number: where(57) is then "H: #57".
  auto where = [&](int index) {
    if (index == 0) return drive;
    const QString& known = paths.path[static_cast<std::size_t>(index)];
    return known.isEmpty() ? QStringLiteral("%1 #%2").arg(drive).arg(index) : known;
  };
  for (const StoreProblem& p : problems) {
    const int form = p.leak ? kTextCheckLeak : kTextFailedDamaged;
    // The index is 0 even when the problem names a record, so metadata findings are listed but
    // never exported.
    outcome.findings.push_back(
        {where(p.index), lang.Text(form).arg(QString::fromStdString(p.what)), 0});
  }
  for (const ContentResult& r : results) {
    // A file that gave an error is listed but not counted as read: ten results with two errors
    // make outcome.files 8. Damaged files and those without a checksum were read, so they do
    // count.
    if (!r.error.empty()) {
      outcome.findings.push_back(
          {where(r.index), lang.Text(kTextCheckUnreadable).arg(QString::fromStdString(r.error)),
           0});
      continue;
    }
    ++outcome.files;
    if (r.state == ContentState::kDamaged) {
      // The one finding that carries its record number, which makes it exportable in the dialog.
      outcome.findings.push_back({where(r.index), lang.Text(kTextCheckContentsDamaged), r.index});
    } else if (r.state == ContentState::kNoChecksum) {
      outcome.findings.push_back({where(r.index), lang.Text(kTextCheckNoChecksum), 0});
    }
  }
  *out = std::move(outcome);
  return Status::Ok();
}

namespace {

// The summary line's text for its two counts, each singular or plural.
int CheckFoundText(int files, int problems) {
  // Zero takes the plural form: 0 files and 1 problem give kTextCheckFoundOneProblem, 1 file and 0
  // problems kTextCheckFoundOneFile.
  if (files == 1) return problems == 1 ? kTextCheckFoundOneEach : kTextCheckFoundOneFile;
  return problems == 1 ? kTextCheckFoundOneProblem : kTextCheckFound;
}

}  // namespace

// The outcome parameter is moved from in the initializer list, so the body must read outcome_ and
// not the parameter.
CheckDiskDialog::CheckDiskDialog(StoreEngine* engine, const LanguageResources& lang,
                                 CheckDiskOutcome outcome, QWidget* parent)
    : QDialog(parent), engine_(engine), lang_(lang), outcome_(std::move(outcome)) {
  setWindowTitle(lang_.Text(kTextCheckDiskTitle));
  auto* layout = new QVBoxLayout(this);
  // Counts every finding, including leaks and files that merely lack a checksum, so it can exceed
  // the number of damaged files.
  const int problems = static_cast<int>(outcome_.findings.size());
  QString summary =
      lang_.Text(CheckFoundText(outcome_.files, problems)).arg(outcome_.files).arg(problems);
  if (outcome_.stopped) summary += '\n' + lang_.Text(kTextCheckStopped);
  auto* label = new QLabel(summary, this);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName("summary");
  layout->addWidget(label);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({lang_.Text(kTextCheckPathColumn), lang_.Text(kTextCheckProblemColumn)});
  for (const CheckDiskFinding& f : outcome_.findings) {
    auto* item = new QTreeWidgetItem(list_, {f.path, f.problem});
    item->setData(0, Qt::UserRole, f.index);
  }
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(this);
  save_ = buttons->addButton(lang_.Text(kTextCheckSaveButton), QDialogButtonBox::ActionRole);
  QPushButton* close =
      buttons->addButton(lang_.Text(kTextCheckClose), QDialogButtonBox::RejectRole);
  bool damaged = false;
  // One finding with a nonzero index is enough to enable saving.
  for (const CheckDiskFinding& f : outcome_.findings) damaged |= f.index != 0;
  save_->setEnabled(damaged);
  connect(save_, &QPushButton::clicked, this, &CheckDiskDialog::ExportDamaged);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 360);
  // The default chooser, which SetChooseFolder can replace. The file dialog returns an empty
  // string when cancelled; it becomes no value here, which ExportDamaged takes as the end of the
  // command.
  choose_ = [](QWidget* owner) -> std::optional<QString> {
    const QString folder = QFileDialog::getExistingDirectory(owner);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
  };
}

void CheckDiskDialog::ExportDamaged() {
  const std::optional<QString> folder = choose_(this);
  if (!folder) return;
  std::vector<std::pair<int, std::string>> damaged;
  for (const CheckDiskFinding& f : outcome_.findings) {
    if (f.index == 0) continue;
    // Only the last part of the path is kept, so the folders above it are not recreated:
    // "H:/photos/a.jpg" saved to "/out" is aimed at "/out/a.jpg".
    damaged.push_back({f.index, (*folder + '/' + LastPathComponent(f.path)).toStdString()});
  }
  StoreEngine* engine = engine_;
  TransferReport report;
  Job job(
      lang_.Text(kTextCheckSaveButton),
      [engine, damaged, &report](Job& j) {
        // This pointer leads into the job, so it must not be followed once the job is gone; the
        // code below reads only the failures and the count.
        report.progress = &j.Progress();
        for (const auto& [index, destination] : damaged) {
          if (j.StopRequested()) break;
          // Each failure is in the report, told below.
          engine->ExportEntry(index, destination, engine->StoreVolumeName(), &report).IgnoreError();
        }
      },
      0, true);
  if (!RunJob(job).ok()) return;
  // A damaged file is a failure of the export by its nature; only other
  // failures are worth telling.
  int saved = 0;
  QStringList others;
  for (const TransferFailure& f : report.failures) {
    if (f.kind == FailureKind::kContentsDamaged) {
      ++saved;
    } else {
      others << lang_.Text(kTextLeftOutLine)
                    .arg(QString::fromStdString(f.path), FailureText(lang_, f));
    }
  }
  // With three damaged files, two reported as kContentsDamaged and one that now exports without a
  // failure, saved is 2 + 1 = 3.
  saved += static_cast<int>(report.entries_done);  // bytes that matched after all
  QString message = lang_.Text(text::CountText(saved, kTextCheckSavedOne, kTextCheckSaved))
                        .arg(saved)
                        .arg(*folder);
  if (!others.isEmpty()) message += '\n' + others.join('\n');
  ShowMessageText(this, lang_, message,
                  others.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
}

}  // namespace tovek
