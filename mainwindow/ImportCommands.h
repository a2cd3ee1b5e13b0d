// The main window's import: the Import command and files or folders dropped
// on its file list or on a folder of its tree.  The flow itself lives with
// the transfers; this class tells it where to import and updates the views
// afterwards.
#ifndef TOVEK_MAINWINDOW_IMPORT_COMMANDS_H_
#define TOVEK_MAINWINDOW_IMPORT_COMMANDS_H_

#include <QObject>
#include <QStringList>

#include "transfers/ImportFlow.h"

class CTovekDlg;
class QTreeWidgetItem;

class MainWindowImport : public QObject, public tovek::ImportHost {
  Q_OBJECT

 public:
  // Accepts drops on the window's views (while the disk can be written).
  explicit MainWindowImport(CTovekDlg* window);

  // The Import command: into the folder the list shows.
  void ImportFiles();
  // A drop of local paths into folder.
  void ImportDropped(const QStringList& paths, tovek::EntryNode* folder);

  tovek::ImportFlow& Flow() { return flow_; }
  // True while a command of this kind is under way (in a dialog or its work).
  bool Running() const { return running_; }
  const tovek::ImportOutcome& LastOutcome() const { return last_; }
  // The node of a tree item's folder; null when the tree and the store
  // disagree.
  tovek::EntryNode* NodeOfItem(QTreeWidgetItem* item) const;

  // ---- ImportHost ----
  QWidget* HostWindow() override;
  LanguageResources& HostLanguage() override;
  tovek::StoreEngine* HostEngine() override;
  QStringList ExcludedPaths() override;
  void ImportedInto(tovek::EntryNode* folder) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* ItemOfNode(const tovek::EntryNode* node) const;

  CTovekDlg* window_;
  tovek::ImportFlow flow_;
  tovek::ImportOutcome last_;
  bool running_ = false;
};

#endif  // TOVEK_MAINWINDOW_IMPORT_COMMANDS_H_
