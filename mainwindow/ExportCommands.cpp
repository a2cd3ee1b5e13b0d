#include "mainwindow/ExportCommands.h"

#include <QListWidget>

#include "mainwindow/TovekDlg.h"
#include "transfers/TransferTexts.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"

MainWindowExport::MainWindowExport(CTovekDlg* window)
    : QObject(window), window_(window), flow_(this) {}

void MainWindowExport::ExportSelection() {
  if (running_) return;
  running_ = true;
  last_ = flow_.ExportSelection();
  running_ = false;
}

void MainWindowExport::ExportWholeStore() {
  if (running_) return;
  running_ = true;
  last_ = flow_.ExportWholeStore();
  running_ = false;
}

void MainWindowExport::ExportOne(tovek::EntryNode* node, const QString& name) {
  if (running_) return;
  running_ = true;
  last_ = flow_.ExportOne(node, name);
  running_ = false;
}

void MainWindowExport::CheckDisk() {
  if (running_) return;
  running_ = true;
  LanguageResources& lang = window_->Language();
  tovek::CheckDiskOutcome outcome;
  if (!tovek::RunCheckDisk(HostEngine(), HostDriveName(), lang, &outcome).ok()) {
    // Another job runs (the user was told): nothing was checked.
  } else if (outcome.findings.empty() && !outcome.stopped) {
    ShowMessageText(window_, lang, lang.Text(tovek::text::kCheckSound).arg(outcome.files),
                    QMessageBox::Information);
  } else {
    tovek::CCheckDiskDlg dlg(HostEngine(), lang, std::move(outcome), window_);
    if (check_dialog_hook_) {
      check_dialog_hook_(&dlg);
    } else {
      dlg.exec();
    }
  }
  running_ = false;
}

QWidget* MainWindowExport::HostWindow() { return window_; }
LanguageResources& MainWindowExport::HostLanguage() { return window_->Language(); }
tovek::StoreEngine* MainWindowExport::HostEngine() { return window_->Browser().Engine(); }
tovek::EntryNode* MainWindowExport::HostRootNode() { return window_->RootNode(); }
QString MainWindowExport::HostMirrorRoot() { return window_->Browser().Location().MirrorRoot(); }
QString MainWindowExport::HostDisplayPath() { return window_->DisplayPath(); }
QString MainWindowExport::HostDriveName() { return window_->Disk().DriveName; }

QStringList MainWindowExport::SelectedNames() {
  QStringList names;
  QListWidget* list = window_->List();
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) names << list->item(i)->text();
  }
  return names;
}

QStringList MainWindowExport::ExcludedDestinations() {
  return {window_->Browser().Paths().Base()};
}
