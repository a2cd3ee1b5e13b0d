// The main window's import: the Import command and files or folders dropped
// on its file list or on a folder of its tree.  The flow itself lives with
// the transfers; this class tells it where to import and hands the result
// to the browser, whose change the views follow.
#ifndef TOVEK_MAINWINDOW_IMPORT_COMMANDS_H_
#define TOVEK_MAINWINDOW_IMPORT_COMMANDS_H_

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "transfers/ImportFlow.h"

class QAbstractItemView;

namespace tovek {

class StoreBrowser;

class MainWindowImport : public QObject, public ImportHost {
  Q_OBJECT

 public:
  // window: the owner of the flow's dialogs and messages.  list and tree:
  // the views of the store's model, which accept drops while the disk can
  // be written.  excluded_device: the disk's own device or image, never
  // imported.
  MainWindowImport(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                   QAbstractItemView* list, QAbstractItemView* tree, bool writable,
                   const QString& excluded_device);

  // The Import command: into the folder the list shows.
  void ImportFiles();
  // A drop of local paths into folder.
  void ImportDropped(const QStringList& paths, EntryNode* folder);

  ImportFlow& Flow() { return flow_; }
  // True while a command of this kind is under way (in a dialog or its work).
  bool Running() const { return running_; }
  const ImportOutcome& LastOutcome() const { return last_; }
  // Drops on view go to the open folder, as on the file list.
  void AcceptDropsAsList(QAbstractItemView* view);
  // The node of the folder a view shows at pos (the list: the open
  // folder); null off a folder or when the store has no such folder.
  EntryNode* DropTarget(QAbstractItemView* view, const QPoint& pos) const;

  // ---- ImportHost ----
  QWidget* HostWindow() override;
  LanguageResources& HostLanguage() override;
  StoreEngine* HostEngine() override;
  QStringList ExcludedPaths() override;
  void ImportedInto(EntryNode* folder) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WatchDrops(QAbstractItemView* view);

  QWidget* window_;
  StoreBrowser* browser_;
  LanguageResources* lang_;
  QPointer<QAbstractItemView> list_;
  QPointer<QAbstractItemView> tree_;
  QPointer<QAbstractItemView> other_list_;
  bool writable_;
  QString excluded_device_;
  ImportFlow flow_;
  ImportOutcome last_;
  bool running_ = false;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_IMPORT_COMMANDS_H_
