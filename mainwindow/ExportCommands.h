// The main window's export: the Export command (the selected entries), the
// whole-store export and the double-clicked file.  The flow lives with the
// transfers; this class answers its questions from the browser and the
// file list's selection.
#ifndef TOVEK_MAINWINDOW_EXPORT_COMMANDS_H_
#define TOVEK_MAINWINDOW_EXPORT_COMMANDS_H_

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "transfers/CheckDisk.h"
#include "transfers/ExportFlow.h"

class QItemSelectionModel;

namespace tovek {

class StoreBrowser;

class MainWindowExport : public QObject, public ExportHost {
  Q_OBJECT

 public:
  // window: the owner of the flow's dialogs and messages.  selection: the
  // file list's selection, which Export takes.
  MainWindowExport(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                   QItemSelectionModel* selection);

  void ExportSelection();
  void ExportWholeStore();
  void ExportOne(EntryNode* node, const QString& name);
  // Entries (display forms) into a folder the program chose (a staging
  // batch), without a dialog; the outcome, or none when another command
  // of this kind is under way.
  std::optional<ExportOutcome> ExportInto(const QStringList& list, const QString& folder);
  // Check disk (the U-disk menu): the check under the wait window, then the
  // result list, or a message when nothing was found.
  void CheckDisk();
  // Tests act on the result list instead of running it modally.
  void SetCheckDiskDialogHook(std::function<void(CheckDiskDialog*)> hook) {
    check_dialog_hook_ = std::move(hook);
  }

  ExportFlow& Flow() { return flow_; }
  // True while a command of this kind is under way (in a dialog or its work).
  bool Running() const { return running_; }
  const ExportOutcome& LastOutcome() const { return last_; }

  // ---- ExportHost ----
  QWidget* HostWindow() override;
  LanguageResources& HostLanguage() override;
  StoreEngine* HostEngine() override;
  EntryNode* HostRootNode() override;
  QString HostMirrorRoot() override;
  QString HostDisplayPath() override;
  QString HostDriveName() override;
  QStringList SelectedNames() override;
  QStringList ExcludedDestinations() override;

 private:
  QWidget* window_;
  StoreBrowser* browser_;
  LanguageResources* lang_;
  QPointer<QItemSelectionModel> selection_;
  ExportFlow flow_;
  ExportOutcome last_;
  bool running_ = false;
  std::function<void(CheckDiskDialog*)> check_dialog_hook_;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_EXPORT_COMMANDS_H_
