// The main window's export: the Export command (the selected entries), the
// whole-store export and the double-clicked file.  The flow lives with the
// transfers; this class answers its questions about the window.
#ifndef TOVEK_MAINWINDOW_EXPORT_COMMANDS_H_
#define TOVEK_MAINWINDOW_EXPORT_COMMANDS_H_

#include <QObject>

#include <functional>

#include "transfers/CheckDisk.h"
#include "transfers/ExportFlow.h"

class CTovekDlg;

class MainWindowExport : public QObject, public tovek::ExportHost {
  Q_OBJECT

 public:
  explicit MainWindowExport(CTovekDlg* window);

  void ExportSelection();
  void ExportWholeStore();
  void ExportOne(tovek::EntryNode* node, const QString& name);
  // Check disk (the U-disk menu): the check under the wait window, then the
  // result list, or a message when nothing was found.
  void CheckDisk();
  // Tests act on the result list instead of running it modally.
  void SetCheckDiskDialogHook(std::function<void(tovek::CCheckDiskDlg*)> hook) {
    check_dialog_hook_ = std::move(hook);
  }

  tovek::ExportFlow& Flow() { return flow_; }
  // True while a command of this kind is under way (in a dialog or its work).
  bool Running() const { return running_; }
  const tovek::ExportOutcome& LastOutcome() const { return last_; }

  // ---- ExportHost ----
  QWidget* HostWindow() override;
  LanguageResources& HostLanguage() override;
  tovek::StoreEngine* HostEngine() override;
  tovek::EntryNode* HostRootNode() override;
  QString HostMirrorRoot() override;
  QString HostDisplayPath() override;
  QString HostDriveName() override;
  QStringList SelectedNames() override;
  QStringList ExcludedDestinations() override;

 private:
  CTovekDlg* window_;
  tovek::ExportFlow flow_;
  tovek::ExportOutcome last_;
  bool running_ = false;
  std::function<void(tovek::CCheckDiskDlg*)> check_dialog_hook_;
};

#endif  // TOVEK_MAINWINDOW_EXPORT_COMMANDS_H_
