/*
 * Runs the export and disk check commands of the main window, one at a time. Each command takes a
 * guard on the shared running_ flag and gives up at once if another holds it, because a dialog's
 * event loop can let a second command in. The exports go to the flow, which asks back through the
 * Host functions at the end, and their outcome is kept in last_. CheckDisk bypasses the flow and
 * leaves last_ as it was.
 */
#include "mainwindow/ExportCommands.h"

#include <QItemSelectionModel>

#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreModel.h"
#include "transfers/TransferTexts.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ReentryGuard.h"
#include "widgets/TextIds.h"

namespace tovek {

// flow_ receives this before the constructor has ended. It is declared after the four pointers the
// Host functions read, so those are already set by then.
MainWindowExport::MainWindowExport(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                                   QItemSelectionModel* selection)
    : QObject(window),
      window_(window),
      browser_(browser),
      lang_(lang),
      selection_(selection),
      flow_(this) {}

void MainWindowExport::ExportSelection() {
  const ReentryGuard guard(&running_);
  if (!guard) return;
  last_ = flow_.ExportSelection();
}

void MainWindowExport::ExportWholeStore() {
  const ReentryGuard guard(&running_);
  if (!guard) return;
  last_ = flow_.ExportWholeStore();
}

void MainWindowExport::ExportOne(EntryNode* node, const QString& name) {
  const ReentryGuard guard(&running_);
  if (!guard) return;
  last_ = flow_.ExportOne(node, name);
}

std::optional<ExportOutcome> MainWindowExport::ExportInto(const QStringList& list,
                                                          const QString& folder) {
  const ReentryGuard guard(&running_);
  if (!guard) return std::nullopt;
  last_ = flow_.ExportListedTo(list, folder);
  return last_;
}

void MainWindowExport::CheckDisk() {
  const ReentryGuard guard(&running_);
  if (!guard) return;
  LanguageResources& lang = *lang_;
  tovek::CheckDiskOutcome outcome;
  if (!tovek::RunCheckDisk(HostEngine(), HostDriveName(), lang, &outcome).ok()) {
    // Another job runs (the user was told): nothing was checked.
  } else if (outcome.findings.empty() && !outcome.stopped) {
    // A check that was stopped does not get this message even without findings; it opens the
    // result list below, since not everything may have been looked at.
    const int id = text::CountText(outcome.files, kTextCheckSoundOne, kTextCheckSound);
    ShowMessageText(window_, lang, lang.Text(id).arg(outcome.files), QMessageBox::Information);
  } else {
    CheckDiskDialog dlg(HostEngine(), lang, std::move(outcome), window_);
    if (check_dialog_hook_) {
      check_dialog_hook_(&dlg);
    } else {
      dlg.exec();
    }
  }
}

// Engine, root node and paths are asked of the browser at each call, not kept here, so the flow
// gets what the browser holds at that moment.
QWidget* MainWindowExport::HostWindow() { return window_; }
LanguageResources& MainWindowExport::HostLanguage() { return *lang_; }
StoreEngine* MainWindowExport::HostEngine() { return browser_->Engine(); }
EntryNode* MainWindowExport::HostRootNode() { return browser_->RootNode(); }
QString MainWindowExport::HostMirrorRoot() { return browser_->Location().MirrorRoot(); }
QString MainWindowExport::HostDisplayPath() { return browser_->Location().DisplayPath(); }
QString MainWindowExport::HostDriveName() { return browser_->Location().DriveName(); }
QStringList MainWindowExport::SelectedNames() { return SelectedEntryNames(selection_); }
QStringList MainWindowExport::ExcludedDestinations() { return {browser_->Paths().Base()}; }

}  // namespace tovek
