#include "mainwindow/StoreBrowser.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>
#include <QThread>

#include "store/DistinctNames.h"
#include "store/LocalFolder.h"
#include "store/PathNames.h"
#include "store/StoreFormat.h"

namespace tovek {

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

bool LocalPathExists(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).c_str(), &st) == 0;
}

StoreBrowser::StoreBrowser(StoreEngine* engine, const MirrorPaths& paths, const QString& drive_name,
                           QObject* parent)
    : QObject(parent),
      engine_(engine),
      paths_(paths),
      location_(paths.GetMirrorPath(MirrorKind::kMirrorRoot), drive_name) {}

bool StoreBrowser::WipeMirror() {
  const std::string base = Native(paths_.GetMirrorPath(MirrorKind::kMirrorBase));
  struct stat st {};
  if (::lstat(base.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    // What it cannot remove is removed below, and the result checked.
    DeleteLocalTree(engine_->env(), base).IgnoreError();
    // Whatever the tree walk left (a folder it could not list) goes too:
    // the mirror must not outlive the window.
    QDir(QFile::decodeName(QByteArray::fromStdString(base))).removeRecursively();
  } else {
    ::unlink(base.c_str());
  }
  return ::lstat(base.c_str(), &st) != 0;
}

int StoreBrowser::BuildMirror() {
  const QString base = paths_.GetMirrorPath(MirrorKind::kMirrorBase);
  const QString mirror_root = paths_.GetMirrorPath(MirrorKind::kMirrorRoot);
  WipeMirror();
  if (!MakePrivateFolder(base)) return 0;
  QDir().mkdir(mirror_root);
  QDir().mkdir(paths_.GetMirrorPath(MirrorKind::kConfigFolder));

  root_.reset();
  current_ = nullptr;
  if (engine_->IsOpen()) {
    engine_->BuildEntryTree(Native(mirror_root), kRootIndex, nullptr, 1, &root_);
  }
  if (!root_) {
    // No store to show: an empty root keeps every later step well defined.
    root_ = std::make_unique<EntryNode>();
    root_->index = kRootIndex;
    root_->path = Native(mirror_root);
    root_->kind = kKindFolder;
  }
  current_ = root_.get();
  location_.Reset();
  AnnounceRebuilt();
  return 1;
}

void StoreBrowser::AnnounceRebuilt() {
  if (QThread::currentThread() == thread()) {
    emit MirrorRebuilt();
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { emit MirrorRebuilt(); }, Qt::BlockingQueuedConnection);
}

void StoreBrowser::FolderRebuilt(EntryNode* folder) {
  if (OpenFolder(location_.Components()) != 1) OpenFolder({});
  if (folder == nullptr) return;
  emit FolderChanged(QFile::decodeName(QByteArray::fromStdString(folder->path)));
}

int StoreBrowser::RebuildMirror() {
  const QString mirror_root = paths_.GetMirrorPath(MirrorKind::kMirrorRoot);
  FreeNodeChildren(root_.get());
  // What cannot be removed stays; the rebuild below lists the store.
  DeleteLocalTree(engine_->env(), Native(mirror_root)).IgnoreError();
  if (engine_->IsOpen()) {
    engine_->BuildEntryTree(Native(mirror_root), kRootIndex, root_.get(), 0);
  }
  QDir().mkdir(mirror_root);
  current_ = root_.get();
  location_.Reset();
  AnnounceRebuilt();
  return 1;
}

int StoreBrowser::OpenFolder(const QStringList& relative) {
  EntryNode* target = root_.get();
  if (!relative.isEmpty()) {
    StoreLocation probe = location_;
    probe.SetComponents(relative);
    target = nullptr;
    if (!FindNode(root_.get(), Native(probe.LocalFolder()), &target)) target = nullptr;
  }
  if (target == nullptr || target->kind != kKindFolder) return -1;
  current_ = target;
  location_.SetComponents(relative);
  return 1;
}

EntryNode* StoreBrowser::ChildNode(const QString& name) const {
  if (current_ == nullptr) return nullptr;
  EntryNode* node = nullptr;
  if (!FindChildNode(current_, &node, Native(location_.LocalPathOf(name)))) return nullptr;
  return node;
}

EntryNode* StoreBrowser::NodeAtPath(const QString& local_path) const {
  if (root_ == nullptr) return nullptr;
  if (local_path == location_.MirrorRoot()) return root_.get();
  EntryNode* node = nullptr;
  if (FindNode(root_.get(), Native(local_path), &node) != 1) return nullptr;
  return node;
}

StoreBrowser::ListOpen StoreBrowser::OpenListEntry(const QString& name) {
  ListOpen result;
  result.node = ChildNode(name);
  if (result.node == nullptr) return result;
  // The mirror decides what the entry is, as the list showed it; a link
  // there is never entered.
  struct stat st {};
  const bool folder =
      ::lstat(Native(location_.LocalPathOf(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (folder) {
    result.kind = EntryKind::kFolder;
    location_.Enter(name);
    current_ = result.node;
  } else {
    result.kind = EntryKind::kFile;
  }
  return result;
}

bool StoreBrowser::Back() {
  if (location_.AtRoot() || current_ == root_.get()) return false;
  location_.Up();
  current_ = current_->parent != nullptr ? current_->parent : root_.get();
  return true;
}

int64_t StoreBrowser::EntrySize(const EntryNode* node) {
  if (node == nullptr) return 0;
  return node->kind == kKindFolder ? NodeTreeSize(node) : node->size;
}

double StoreBrowser::FreeSpace() const {
  StoreUsage usage;
  if (!engine_->Usage(&usage).ok()) return 0;
  return static_cast<double>(usage.bytes_free);
}

EntryNode* StoreBrowser::NodeOfDisplayForm(const QString& display_form) const {
  EntryNode* node = nullptr;
  if (!FindNode(root_.get(), Native(location_.MirrorFormOf(display_form)), &node)) {
    return nullptr;
  }
  return node;
}

int StoreBrowser::DeleteListed(const QStringList& display_forms, QStringList* missing) {
  std::vector<int> removed;
  for (const QString& form : display_forms) {
    const EntryNode* node = NodeOfDisplayForm(form);
    // The root is never an entry of a list; a name given twice is one entry.
    if (node == nullptr || node == root_.get()) {
      if (missing) *missing << form;
      continue;
    }
    if (std::find(removed.begin(), removed.end(), node->index) != removed.end()) continue;
    // The node comes from the listing of the store: its entry is in use.
    engine_->DeleteEntry(node->index).IgnoreError();
    removed.push_back(node->index);
  }
  return static_cast<int>(removed.size());
}

namespace {

// Gives node and every node below it the new path prefix.
void ReplacePathPrefix(EntryNode* node, const std::string& from, const std::string& to) {
  std::vector<EntryNode*> stack{node};
  while (!stack.empty()) {
    EntryNode* n = stack.back();
    stack.pop_back();
    if (n->path.compare(0, from.size(), from) == 0) n->path = to + n->path.substr(from.size());
    for (EntryNode* c = n->first_child; c != nullptr; c = c->next_sibling) stack.push_back(c);
  }
}

}  // namespace

StoreBrowser::Rename StoreBrowser::RenameEntry(const QString& old_name, const QString& new_name,
                                               QString* reason) {
  if (new_name == old_name) return Rename::kUnchanged;
  EntryNode* node = ChildNode(old_name);
  if (node == nullptr) return Rename::kNoNode;
  const QString new_path = location_.LocalPathOf(new_name);
  // Another entry of that name (a different letter case is another name).
  if (LocalPathExists(new_path)) return Rename::kExists;
  if (new_name.size() > kNameUnits - 1) return Rename::kTooLong;
  if (Status s = engine_->RenameEntry(node->index, new_name.toStdString()); !s.ok()) {
    if (reason) *reason = QString::fromStdString(s.message());
    return Rename::kStoreRefused;
  }
  // The store has the new name; the mirror follows.  Local names are
  // distinct within a folder (the " (2)" rule), and a new name can move
  // the numbered names of the entries beside it: the entry is renamed in
  // place only when every other entry keeps its local name, otherwise the
  // mirror is made again.
  const std::string old_path = node->path;
  const std::string to = Native(new_path);
  std::vector<int> children;
  const std::vector<std::string> names = DistinctChildNames(*engine_, current_->index, &children);
  const std::string& folder = current_->path;
  bool in_place = true;
  for (std::size_t i = 0; i < children.size() && in_place; ++i) {
    const EntryNode* child = current_->first_child;
    while (child != nullptr && child->index != children[i]) child = child->next_sibling;
    const std::string now = folder + "/" + names[i];
    in_place = child != nullptr && now == (child == node ? to : child->path);
  }
  if (in_place &&
      ::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    ReplacePathPrefix(node, old_path, to);
    emit EntryRenamed(location_.LocalFolder(), old_name, new_name);
    return Rename::kRenamed;
  }
  const QStringList components = location_.Components();
  RebuildMirror();
  OpenFolder(components);
  return Rename::kRebuilt;
}

StoreBrowser::NewFolder StoreBrowser::CreateFolder(const QString& name, QString* reason,
                                                   EntryNode** node) {
  if (node) *node = nullptr;
  const QString path = location_.LocalPathOf(name);
  if (LocalPathExists(path)) return NewFolder::kExists;
  // QString counts UTF-16 units, as the stored name does.
  if (name.size() > kNameUnits - 1) return NewFolder::kTooLong;
  // The name dialog keeps these out; a "/" here would make the folder
  // somewhere below the open one.
  if (name.isEmpty() || name.contains('/') || name.contains(QChar(0)) || current_ == nullptr) {
    return NewFolder::kLocalRefused;
  }
  const std::string native = Native(path);
  if (::mkdir(native.c_str(), 0700) != 0) return NewFolder::kLocalRefused;

  int index = 0;
  if (Status s = engine_->AddFolder(current_->index, LastPathComponent(native), &index); !s.ok()) {
    // A mirror folder without a store folder would show a folder that is
    // not on the disk: take it away again.
    ::rmdir(native.c_str());
    if (reason) {
      *reason = s.Is(FailureKind::kRefused)
                    ? QStringLiteral("the open folder is not a folder of the store")
                    : QString::fromStdString(s.message());
    }
    return NewFolder::kStoreRefused;
  }
  auto child = std::make_unique<EntryNode>();
  child->index = index;
  child->path = native;
  child->kind = kKindFolder;
  child->size = 0;
  child->parent = current_;
  EntryNode* made = current_->AppendChild(std::move(child));
  if (node) *node = made;
  emit FolderAdded(location_.LocalFolder(), name);
  return NewFolder::kCreated;
}

}  // namespace tovek
