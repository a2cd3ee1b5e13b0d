// The main window's side of the open store: the local mirror, the node
// tree made from it and the folder being shown, with every navigation and
// change as a plain call.  Every change of the store or the mirror made
// here is announced with a signal naming the mirror folder that changed;
// the item model (StoreModel) follows them, so the views never need to be
// told by hand.  Mirror building may run on a worker thread (its signal
// then waits for the window's thread); everything else runs on the
// window's thread.
#ifndef TOVEK_MAINWINDOW_STORE_BROWSER_H_
#define TOVEK_MAINWINDOW_STORE_BROWSER_H_

#include <QObject>
#include <QString>
#include <QStringList>

#include "widgets/MirrorPaths.h"
#include "mainwindow/StoreLocation.h"
#include "store/EntryNode.h"
#include "store/StoreEngine.h"

namespace tovek {

class StoreBrowser : public QObject {
  Q_OBJECT

 public:
  // engine must outlive the browser.
  StoreBrowser(StoreEngine* engine, const MirrorPaths& paths, const QString& drive_name,
               QObject* parent = nullptr);
  StoreBrowser(const StoreBrowser&) = delete;
  StoreBrowser& operator=(const StoreBrowser&) = delete;

  // ---- Mirror (may run on a worker thread) ----
  // Removes MirrorBase with everything in it (earlier runs, other disks).
  // A plain file or a link in its place is removed, never followed.
  // True when nothing is left at that path.
  bool WipeMirror();
  // Makes MirrorBase (0700), MirrorRoot and ConfigFolder and fills the
  // mirror and the node tree from the store; the location goes to the
  // root.  1 built, 0 when the mirror folders cannot be made.  A store
  // that is not open gives an empty root.
  int BuildMirror();
  // Throws the mirror root and the nodes below the root away and builds
  // them again from the store; the location goes to the root.  1.
  int RebuildMirror();

  // An import (done elsewhere) made folder's nodes and mirror entries
  // again: the open folder is found again by its place (the root when it
  // is gone) and the change announced.
  void FolderRebuilt(EntryNode* folder);
  // ---- State ----
  EntryNode* RootNode() const { return root_.get(); }
  EntryNode* CurrentNode() const { return current_; }
  const StoreLocation& Location() const { return location_; }
  const MirrorPaths& Paths() const { return paths_; }
  StoreEngine* Engine() const { return engine_; }

  // ---- Navigation ----
  // Opens the folder at the relative path (empty: the root).  1 opened,
  // -1 when no node has that path (nothing changes).
  int OpenFolder(const QStringList& relative);
  // What a double click on a list entry of the open folder means.
  enum class EntryKind { kNoNode, kFolder, kFile };
  struct ListOpen {
    EntryKind kind = EntryKind::kNoNode;
    EntryNode* node = nullptr;
  };
  // A folder is opened (the location moves into it); a file is only
  // looked up.  kNoNode when the open folder has no such child node.
  ListOpen OpenListEntry(const QString& name);
  // Up one level.  False at the root (nothing changes).
  bool Back();
  // The child node of the open folder for a list entry; none when missing.
  EntryNode* ChildNode(const QString& name) const;
  // The node of a mirror path; none when the node tree has no such entry.
  EntryNode* NodeAtPath(const QString& local_path) const;

  // ---- Sizes ----
  // A file's own size, a folder's total of all files below it.
  static int64_t EntrySize(const EntryNode* node);
  // The bytes the store can take now, as df and the import's room check
  // count them (StoreEngine::Usage); 0 when no store is mounted.
  double FreeSpace() const;

  // ---- Delete ----
  // The node of an entry named in display form ("H:/A/report.doc"); none
  // when the node tree has no such entry.
  EntryNode* NodeOfDisplayForm(const QString& display_form) const;
  // Removes the listed entries from the store (a folder with everything
  // below it), each at most once; the node tree and the mirror are left
  // for RebuildMirror.  Entries without a node are named in *missing.
  // The number of entries removed.
  int DeleteListed(const QStringList& display_forms, QStringList* missing);

  // ---- Rename ----
  enum class Rename {
    kRenamed,       // store, node paths and mirror entry renamed in place
    kRebuilt,       // store renamed; the mirror and nodes were made again
                    // (other entries' numbered local names moved), the
                    // location kept
    kUnchanged,     // the same name again: nothing to do
    kNoNode,        // the open folder has no such entry
    kExists,        // another entry of the open folder has the new name
    kTooLong,       // longer than a stored name can be; nothing changed
    kStoreRefused,  // the store refused it (reason says why); nothing changed
  };
  // Renames an entry of the open folder.  The name rules of the
  // folder-name dialog are the caller's (CheckFolderName).
  Rename RenameEntry(const QString& old_name, const QString& new_name, QString* reason);

  // ---- New folder ----
  enum class NewFolder {
    kCreated,       // mirror folder, store record and node made
    kExists,        // something of that name is already in the open folder
    kLocalRefused,  // the mirror folder cannot be made; nothing changed
    kTooLong,       // longer than a stored name can be; nothing changed
    kStoreRefused,  // the store refused it; the mirror folder was removed
  };
  // reason: the store's explanation for kStoreRefused.  node: the new node.
  NewFolder CreateFolder(const QString& name, QString* reason, EntryNode** node);

 signals:
  // The whole mirror and node tree were made again; the location is the
  // root.
  void MirrorRebuilt();
  // The entries of this mirror folder and everything below it were made
  // again (an import into it).
  void FolderChanged(const QString& local_folder);
  // A folder of that name was added to this mirror folder.
  void FolderAdded(const QString& local_folder, const QString& name);
  // An entry of this mirror folder was renamed in place.
  void EntryRenamed(const QString& local_folder, const QString& old_name, const QString& new_name);

 private:
  // Emits MirrorRebuilt on the browser's own thread, waiting for it when
  // called from a worker.
  void AnnounceRebuilt();

  StoreEngine* engine_;
  MirrorPaths paths_;
  StoreLocation location_;
  EntryNodePtr root_;
  EntryNode* current_ = nullptr;
};

// True when something (a file, folder or link, even a dangling one) is at path.
bool LocalPathExists(const QString& path);

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_STORE_BROWSER_H_
