/*
 * Carries the Import command and drops of local files into the import flow, and answers that
 * flow's calls for a window, language, engine and excluded paths. Both entry points check that the
 * disk is writable and hold running_ for the whole run, so imports never nest, and both leave the
 * result in last_. Drops reach the class through an event filter on the views' viewports; an
 * accepted one is queued and imported from the event loop. When the flow reports a folder as
 * imported into, the browser is told, and the views follow it.
 */
#include "mainwindow/ImportCommands.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreModel.h"
#include "widgets/ReentryGuard.h"

namespace tovek {

MainWindowImport::MainWindowImport(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                                   QAbstractItemView* list, QAbstractItemView* tree, bool writable,
                                   const QString& excluded_device)
    : QObject(window),
      window_(window),
      browser_(browser),
      lang_(lang),
      list_(list),
      tree_(tree),
      writable_(writable),
      excluded_device_(excluded_device),
      flow_(this) {
  // Both views must exist here, because WatchDrops dereferences them.
  for (QAbstractItemView* view : {list, tree}) WatchDrops(view);
}

void MainWindowImport::WatchDrops(QAbstractItemView* view) {
  view->setAcceptDrops(true);
  view->viewport()->setAcceptDrops(true);
  // Qt delivers drag events of a scroll area to its viewport, so the filter sits there and decides
  // before the view's own handling.
  view->viewport()->installEventFilter(this);
}

void MainWindowImport::AcceptDropsAsList(QAbstractItemView* view) {
  // Only one extra view is kept: a second call would replace it, and the filter would no longer
  // act on the first.
  other_list_ = view;
  WatchDrops(view);
}

void MainWindowImport::ImportFiles() {
  if (!writable_ || browser_->CurrentNode() == nullptr) return;
  // A dialog of the flow lets further events in, so another request can arrive while this one is
  // open; it ends here and last_ stays as it was.
  const ReentryGuard guard(&running_);
  if (!guard) return;
  last_ = flow_.ImportFiles(browser_->CurrentNode());
}

void MainWindowImport::ImportDropped(const QStringList& paths, EntryNode* folder) {
  if (!writable_) return;
  // Paste also calls this with the current node, so a null folder is turned away here as well as
  // in the drop handling.
  if (folder == nullptr || paths.isEmpty()) return;
  const ReentryGuard guard(&running_);
  if (!guard) return;
  last_ = flow_.ImportDropped(paths, folder);
}

EntryNode* MainWindowImport::DropTarget(QAbstractItemView* view, const QPoint& pos) const {
  // The position does not matter in a list: a drop on a folder's icon still goes to the open
  // folder, not into that folder.
  if (view == list_ || view == other_list_) return browser_->CurrentNode();
  const QModelIndex at = view->indexAt(pos);
  if (!at.isValid() || !StoreModel::IsFolder(at)) return nullptr;
  EntryNode* node = browser_->NodeAtPath(at.data(StoreModel::kLocalPathRole).toString());
  return node != nullptr && node->kind == kKindFolder ? node : nullptr;
}

QWidget* MainWindowImport::HostWindow() { return window_; }

LanguageResources& MainWindowImport::HostLanguage() { return *lang_; }

StoreEngine* MainWindowImport::HostEngine() { return browser_->Engine(); }

QStringList MainWindowImport::ExcludedPaths() {
  QStringList excluded;
  for (const QString& path : {browser_->Paths().Base(), excluded_device_}) {
    if (path.isEmpty()) continue;
    excluded << QFileInfo(path).absoluteFilePath();
    // A path reached through a symbolic link is excluded under both names: a link /dev/a to /dev/b
    // adds both. The canonical form is empty when the path does not exist.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty()) excluded << real;
  }
  return excluded;
}

void MainWindowImport::ImportedInto(EntryNode* folder) {
  // The open folder may lie below the one imported into, whose nodes are
  // new; the views follow the browser's announcement.
  browser_->FolderRebuilt(folder);
}

namespace {

bool HasLocalUrls(const QMimeData* mime) {
  return mime != nullptr && !DroppedLocalPaths(mime->urls()).isEmpty();
}

}  // namespace

bool MainWindowImport::eventFilter(QObject* watched, QEvent* event) {
  QAbstractItemView* view = nullptr;
  if (list_ != nullptr && watched == list_->viewport()) view = list_;
  if (tree_ != nullptr && watched == tree_->viewport()) view = tree_;
  if (other_list_ != nullptr && watched == other_list_->viewport()) view = other_list_;
  if (view == nullptr) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Offered only while the disk can be written, and on the tree only
      // over a folder.  A drag out of this program's own views is no
      // import (asking for its files would export them).
      const bool ok = writable_ && !running_ && drag->source() == nullptr &&
                      HasLocalUrls(drag->mimeData()) &&
                      DropTarget(view, drag->position().toPoint()) != nullptr;
      if (ok) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // The source is tested before urls() is called, since reading the urls of this program's own
      // drag would start an export.
      if (!writable_ || running_ || drop->source() != nullptr) {
        drop->ignore();
        return true;
      }
      const QStringList paths = DroppedLocalPaths(drop->mimeData()->urls());
      EntryNode* folder = DropTarget(view, drop->position().toPoint());
      if (paths.isEmpty() || folder == nullptr) {
        drop->ignore();
        return true;
      }
      // Reporting a copy, even if a move was proposed, keeps the source from deleting originals
      // that are not imported yet.
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The import runs after the drop has been answered, so the program
      // the files came from is not kept waiting.  The folder is looked up
      // again then, by its place in the mirror.
      const std::string target = folder->path;
      // The path is captured instead of the node, which a rebuild could replace before the timer
      // fires. With this as context, the call is dropped if the object is gone.
      QTimer::singleShot(0, this, [this, paths, target] {
        EntryNode* node = browser_->RootNode();
        // A target equal to the root's path needs no search, as node already points there. A
        // folder that has vanished ends the drop silently, and a null root is passed on for
        // ImportDropped to refuse.
        if (node != nullptr && node->path != target &&
            !FindNode(browser_->RootNode(), target, &node)) {
          return;
        }
        ImportDropped(paths, node);
      });
      return true;
    }
    default: return QObject::eventFilter(watched, event);
  }
}

}  // namespace tovek
