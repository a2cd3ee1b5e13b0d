#include "mainwindow/ImportCommands.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>

#include "mainwindow/TovekDlg.h"

using tovek::EntryNode;

MainWindowImport::MainWindowImport(CTovekDlg* window)
    : QObject(window), window_(window), flow_(this) {
  for (QWidget* view : {static_cast<QWidget*>(window_->List()),
                        static_cast<QWidget*>(window_->Tree())}) {
    auto* area = static_cast<QAbstractItemView*>(view);
    area->setAcceptDrops(true);
    area->viewport()->setAcceptDrops(true);
    area->viewport()->installEventFilter(this);
  }
}

void MainWindowImport::ImportFiles() {
  if (running_ || !window_->StoreWritable() || window_->CurrentNode() == nullptr) return;
  running_ = true;
  last_ = flow_.ImportFiles(window_->CurrentNode());
  running_ = false;
}

void MainWindowImport::ImportDropped(const QStringList& paths, EntryNode* folder) {
  if (running_ || !window_->StoreWritable()) return;
  if (folder == nullptr || paths.isEmpty()) return;
  running_ = true;
  last_ = flow_.ImportDropped(paths, folder);
  running_ = false;
}

EntryNode* MainWindowImport::NodeOfItem(QTreeWidgetItem* item) const {
  EntryNode* root = window_->RootNode();
  if (item == nullptr || root == nullptr) return nullptr;
  if (item == window_->RootItem()) return root;
  const QString path = window_->Browser().Location().MirrorRoot() + '/' +
                       window_->TreeItemPath(item).join('/');
  EntryNode* node = nullptr;
  if (!tovek::FindNode(root, QFile::encodeName(path).toStdString(), &node)) return nullptr;
  return node != nullptr && node->kind == tovek::kKindFolder ? node : nullptr;
}

QTreeWidgetItem* MainWindowImport::ItemOfNode(const EntryNode* node) const {
  QStringList names;
  for (const EntryNode* n = node; n != nullptr && n->parent != nullptr; n = n->parent) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(n->path));
    names.prepend(path.mid(path.lastIndexOf('/') + 1));
  }
  QTreeWidgetItem* item = window_->RootItem();
  for (const QString& name : names) {
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; item != nullptr && i < item->childCount() && next == nullptr; ++i) {
      if (item->child(i)->text(0) == name) next = item->child(i);
    }
    item = next;
  }
  return item;
}

QWidget* MainWindowImport::HostWindow() { return window_; }

LanguageResources& MainWindowImport::HostLanguage() { return window_->Language(); }

tovek::StoreEngine* MainWindowImport::HostEngine() { return window_->Browser().Engine(); }

QStringList MainWindowImport::ExcludedPaths() {
  QStringList excluded;
  for (const QString& path :
       {window_->Browser().Paths().Base(), window_->Disk().DevicePath}) {
    if (path.isEmpty()) continue;
    excluded << QFileInfo(path).absoluteFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty()) excluded << real;
  }
  return excluded;
}

void MainWindowImport::ImportedInto(EntryNode* folder) {
  // The tree shows the folder's subfolders as the store now holds them.
  if (QTreeWidgetItem* item = ItemOfNode(folder)) {
    const bool expanded = item->isExpanded();
    qDeleteAll(item->takeChildren());
    window_->FillFolderTree(item, QFile::decodeName(QByteArray::fromStdString(folder->path)));
    item->setExpanded(expanded || item == window_->CurrentItem());
  }
  // The open folder may lie below the one imported into, whose nodes and
  // tree items are new.
  window_->RefindOpenFolder();
  window_->FillFileList(window_->LocalFolder());
  window_->UpdateStatusBar(nullptr);
}

namespace {

bool HasLocalUrls(const QMimeData* mime) {
  return mime != nullptr && !tovek::DroppedLocalPaths(mime->urls()).isEmpty();
}

}  // namespace

bool MainWindowImport::eventFilter(QObject* watched, QEvent* event) {
  const bool on_list = watched == window_->List()->viewport();
  const bool on_tree = watched == window_->Tree()->viewport();
  if (!on_list && !on_tree) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Offered only while the disk can be written, and on the tree only
      // over a folder.
      bool ok = window_->StoreWritable() && !running_ && HasLocalUrls(drag->mimeData());
      if (ok && on_tree) {
        ok = NodeOfItem(window_->Tree()->itemAt(drag->position().toPoint())) != nullptr;
      }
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
      if (!window_->StoreWritable() || running_) {
        drop->ignore();
        return true;
      }
      const QStringList paths = tovek::DroppedLocalPaths(drop->mimeData()->urls());
      EntryNode* folder = on_tree
                              ? NodeOfItem(window_->Tree()->itemAt(drop->position().toPoint()))
                              : window_->CurrentNode();
      if (paths.isEmpty() || folder == nullptr) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // The import runs after the drop has been answered, so the program
      // the files came from is not kept waiting.  The folder is looked up
      // again then, by its place in the mirror.
      const std::string target = folder->path;
      QTimer::singleShot(0, this, [this, paths, target] {
        EntryNode* node = window_->RootNode();
        if (node != nullptr && node->path != target &&
            !tovek::FindNode(window_->RootNode(), target, &node)) {
          return;
        }
        ImportDropped(paths, node);
      });
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}
