#include "mainwindow/StoreModel.h"

#include <QFile>
#include <QHash>
#include <QItemSelectionModel>

#include <algorithm>
#include <optional>

#include "mainwindow/StoreBrowser.h"
#include "store/EntryNode.h"
#include "store/StoreFormat.h"
#include "widgets/LocalFolderListing.h"
#include "widgets/PathText.h"
#include "widgets/ShellIcons.h"

namespace tovek {

struct StoreModel::Item {
  QString name;
  bool folder = false;
  int listing = 0;      // place in the parent's listing order
  bool listed = false;  // a folder's children have been read from the mirror
  int64_t size = 0;     // a file's size; a folder's total below it
  // Made when the row is first shown: a store of thousands of entries opens
  // without an icon looked up for each.
  mutable std::optional<ShellIcons> icons;
  mutable QIcon tree_icon;  // folders: the open look while selected
  Item* parent = nullptr;
  std::vector<std::unique_ptr<Item>> children;  // in list order

  int Row() const {
    const auto& siblings = parent->children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i].get() == this) return static_cast<int>(i);
    }
    return -1;
  }
};

namespace {

// A tree icon that shows the open look while the item is selected.
QIcon TreeIcon(const ShellIcons& icons) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    icon.addPixmap(icons.normal.pixmap(size), QIcon::Normal);
    icon.addPixmap(icons.open.pixmap(size), QIcon::Selected);
  }
  return icon;
}

// The child nodes of node by their local name (the mirror's entry names).
QHash<QString, const EntryNode*> ChildNodesByName(const EntryNode* node) {
  QHash<QString, const EntryNode*> by_name;
  if (node == nullptr) return by_name;
  for (const EntryNode* child = node->first_child; child != nullptr; child = child->next_sibling) {
    by_name.insert(LastPathComponent(QFile::decodeName(QByteArray::fromStdString(child->path))),
                   child);
  }
  return by_name;
}

// The bytes of a file, or of every file below a folder, from the engine's
// tree (in memory: a folder's total needs none of its rows listed; the
// walk is the engine's, which needs no recursion and cannot overflow).
int64_t TotalSize(const EntryNode* node) {
  if (node == nullptr) return 0;
  if (node->kind == kKindFile) return std::max<int64_t>(node->size, 0);
  return NodeTreeSize(node);
}

}  // namespace

StoreModel::StoreModel(StoreBrowser* browser, QObject* parent)
    : QAbstractItemModel(parent), browser_(browser), top_(std::make_unique<Item>()) {
  top_->folder = true;
  top_->listed = true;  // its one row, the drive, is made here
  auto drive = std::make_unique<Item>();
  drive->folder = true;
  drive->parent = top_.get();
  top_->children.push_back(std::move(drive));
  top_->children.front()->size = TotalSize(browser_->RootNode());
  connect(browser_, &StoreBrowser::MirrorRebuilt, this, &StoreModel::Reload);
  connect(browser_, &StoreBrowser::FolderChanged, this, &StoreModel::ReloadFolder);
  connect(browser_, &StoreBrowser::FolderAdded, this, &StoreModel::OnFolderAdded);
  connect(browser_, &StoreBrowser::EntryRenamed, this, &StoreModel::OnEntryRenamed);
}

StoreModel::~StoreModel() = default;

StoreModel::Item* StoreModel::ItemOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Item*>(index.internalPointer()) : top_.get();
}

QModelIndex StoreModel::IndexOf(const Item* item) const {
  if (item == nullptr || item == top_.get()) return {};
  return createIndex(item->Row(), 0, const_cast<Item*>(item));
}

QModelIndex StoreModel::index(int row, int column, const QModelIndex& parent) const {
  const Item* item = Listed(ItemOf(parent));
  if (column < 0 || column >= kColumnCount || row < 0 ||
      row >= static_cast<int>(item->children.size())) {
    return {};
  }
  return createIndex(row, column, item->children[static_cast<std::size_t>(row)].get());
}

QModelIndex StoreModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(ItemOf(child)->parent);
}

int StoreModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(Listed(ItemOf(parent))->children.size());
}

int StoreModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QVariant StoreModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Item* item = ItemOf(index);
  const bool drive = item->parent == top_.get();
  // The other columns carry only the roles (EntryListModel words them).
  const bool text_or_icon =
      role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::DecorationRole;
  if (text_or_icon && index.column() != kNameColumn) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return drive ? browser_->Location().DriveName() : item->name;
    case Qt::DecorationRole: return drive ? DriveIcon() : IconsOf(item).normal;
    case kLocalPathRole: return PathOf(item);
    case kFolderRole: return item->folder;
    case kListingRole: return item->listing;
    case kTreeIconRole:
      if (drive) return DriveIcon();
      if (item->tree_icon.isNull()) item->tree_icon = TreeIcon(IconsOf(item));
      return item->tree_icon;
    case kSizeRole: return static_cast<qint64>(item->size);
    case kEntryCountRole:
      return item->folder ? static_cast<int>(Listed(item)->children.size()) : -1;
    default: return {};
  }
}

Qt::ItemFlags StoreModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Names are edited only where the window opens an editor (Rename).
  if (index.column() == kNameColumn && ItemOf(index)->parent != top_.get()) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool StoreModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || index.column() != kNameColumn ||
      ItemOf(index)->parent == top_.get()) {
    return false;
  }
  emit RenameRequested(index, value.toString());
  return false;
}

QModelIndex StoreModel::RootIndex() const { return index(0, 0); }

QModelIndex StoreModel::FolderIndex(const QStringList& components) const {
  QModelIndex at = RootIndex();
  for (const QString& name : components) {
    const Item* item = Listed(ItemOf(at));
    const Item* next = nullptr;
    for (const auto& child : item->children) {
      if (child->folder && child->name == name) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) return {};
    at = IndexOf(next);
  }
  return at;
}

QStringList StoreModel::Components(const QModelIndex& index) const {
  QStringList names;
  if (!index.isValid() || index.model() != this) return names;
  for (const Item* i = ItemOf(index); i->parent != nullptr && i->parent != top_.get();
       i = i->parent) {
    names.prepend(i->name);
  }
  return names;
}

QString StoreModel::Name(const QModelIndex& index) {
  return index.data(Qt::DisplayRole).toString();
}

bool StoreModel::IsFolder(const QModelIndex& index) { return index.data(kFolderRole).toBool(); }

StoreModel::Item* StoreModel::FindItem(const QString& local_path) const {
  const QString root = browser_->Location().MirrorRoot();
  Item* item = top_->children.front().get();
  if (local_path == root) return item;
  if (!local_path.startsWith(root + '/')) return nullptr;
  for (const QString& name : local_path.mid(root.size() + 1).split('/')) {
    Item* next = nullptr;
    for (const auto& child : Listed(item)->children) {
      if (child->name == name) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    item = next;
  }
  return item;
}

QModelIndex StoreModel::IndexOfPath(const QString& local_path) const {
  return IndexOf(FindItem(local_path));
}

QString StoreModel::PathOf(const Item* item) const {
  QString path = browser_->Location().MirrorRoot();
  QStringList names;
  for (const Item* i = item; i->parent != top_.get(); i = i->parent) names.prepend(i->name);
  for (const QString& name : names) path += '/' + name;
  return path;
}

const ShellIcons& StoreModel::IconsOf(const Item* item) const {
  if (!item->icons) item->icons = GetShellIcons(PathOf(item));
  return *item->icons;
}

StoreModel::Item* StoreModel::Listed(const Item* item) const {
  auto* listed = const_cast<Item*>(item);
  // A folder is read from the mirror when its rows are first asked for;
  // no view has counted them before, so no view is told.
  if (listed->folder && !listed->listed) {
    FillChildren(listed, PathOf(listed));
  }
  return listed;
}

void StoreModel::FillChildren(Item* item, const QString& folder) const {
  item->children.clear();
  item->listed = true;
  std::vector<LocalEntry> entries;
  if (ListLocalFolder(folder, &entries) != 1) return;
  const QHash<QString, const EntryNode*> nodes = ChildNodesByName(browser_->NodeAtPath(folder));
  // Places in the listing order; the rows take the list's order.
  std::vector<std::pair<LocalEntry, int>> placed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    placed.emplace_back(entries[i], static_cast<int>(i));
  }
  std::stable_partition(placed.begin(), placed.end(), [](const auto& p) { return p.first.folder; });
  const auto files =
      std::find_if(placed.begin(), placed.end(), [](const auto& p) { return !p.first.folder; });
  std::reverse(placed.begin(), files);
  item->children.reserve(placed.size());
  for (const auto& [entry, listing] : placed) {
    auto child = std::make_unique<Item>();
    child->name = entry.name;
    child->folder = entry.folder;
    child->listing = listing;
    child->size = TotalSize(nodes.value(entry.name, nullptr));
    child->parent = item;
    item->children.push_back(std::move(child));
  }
}

void StoreModel::UpdateTotalsAbove(Item* item) {
  for (Item* up = item->parent; up != nullptr && up != top_.get(); up = up->parent) {
    int64_t total = 0;
    for (const auto& child : up->children) total += child->size;
    up->size = total;
    const QModelIndex size_cell = IndexOf(up).siblingAtColumn(kSizeColumn);
    emit dataChanged(size_cell, size_cell, {kSizeRole, Qt::DisplayRole});
  }
}

void StoreModel::Reload() {
  beginResetModel();
  Item* drive = top_->children.front().get();
  drive->children.clear();
  drive->listed = false;
  drive->size = TotalSize(browser_->RootNode());
  endResetModel();
}

void StoreModel::ReloadFolder(const QString& local_folder) {
  Item* item = FindItem(local_folder);
  if (item == nullptr) {
    Reload();
    return;
  }
  const QModelIndex at = IndexOf(item);
  const QModelIndex size_cell = at.siblingAtColumn(kSizeColumn);
  // Not listed yet: its rows are read when first asked for.
  if (!item->listed) {
    item->size = TotalSize(browser_->NodeAtPath(local_folder));
    emit dataChanged(size_cell, size_cell.siblingAtColumn(kEntriesColumn));
    UpdateTotalsAbove(item);
    return;
  }
  if (!item->children.empty()) {
    beginRemoveRows(at, 0, static_cast<int>(item->children.size()) - 1);
    item->children.clear();
    endRemoveRows();
  }
  // Listed aside first, so the rows go in with one insertion.
  Item listed;
  FillChildren(&listed, local_folder);
  int64_t total = 0;
  for (const auto& child : listed.children) total += child->size;
  item->size = total;
  if (!listed.children.empty()) {
    for (auto& child : listed.children) child->parent = item;
    beginInsertRows(at, 0, static_cast<int>(listed.children.size()) - 1);
    item->children = std::move(listed.children);
    endInsertRows();
  }
  emit dataChanged(size_cell, size_cell.siblingAtColumn(kEntriesColumn));
  UpdateTotalsAbove(item);
}

void StoreModel::OnFolderAdded(const QString& local_folder, const QString& name) {
  Item* item = FindItem(local_folder);
  if (item == nullptr) return;
  if (!item->listed) {
    // Read now, and the new folder taken out again: it goes in below as
    // into a folder read before, at the top of the list.
    FillChildren(item, local_folder);
    std::erase_if(item->children,
                  [&name](const auto& child) { return child->folder && child->name == name; });
  }
  // A new folder goes to the top of the list, as a listing would put it
  // there, and after its sisters in the tree.
  int listing = 0;
  for (const auto& child : item->children) listing = std::max(listing, child->listing + 1);
  auto child = std::make_unique<Item>();
  child->name = name;
  child->folder = true;
  child->listing = listing;
  child->listed = true;  // a new folder is empty
  child->parent = item;
  beginInsertRows(IndexOf(item), 0, 0);
  item->children.insert(item->children.begin(), std::move(child));
  endInsertRows();
  const QModelIndex count = IndexOf(item).siblingAtColumn(kEntriesColumn);
  emit dataChanged(count, count);
}

void StoreModel::OnEntryRenamed(const QString& local_folder, const QString& old_name,
                                const QString& new_name) {
  // A folder not listed yet shows the new name when it is.
  const Item* folder = FindItem(local_folder);
  if (folder != nullptr && !folder->listed) return;
  Item* item = FindItem(local_folder + '/' + old_name);
  if (item == nullptr) {
    ReloadFolder(local_folder);
    return;
  }
  item->name = new_name;
  const QModelIndex at = IndexOf(item);
  emit dataChanged(at, at);
}

FolderTreeModel::FolderTreeModel(StoreModel* source, QObject* parent)
    : QSortFilterProxyModel(parent) {
  setSourceModel(source);
  setRecursiveFilteringEnabled(false);
  setDynamicSortFilter(true);
  sort(0, Qt::AscendingOrder);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DecorationRole) role = StoreModel::kTreeIconRole;
  return QSortFilterProxyModel::data(index, role);
}

bool FolderTreeModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  const QModelIndex index = sourceModel()->index(source_row, 0, source_parent);
  return StoreModel::IsFolder(index);
}

bool FolderTreeModel::filterAcceptsColumn(int source_column, const QModelIndex&) const {
  return source_column == StoreModel::kNameColumn;
}

bool FolderTreeModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return left.data(StoreModel::kListingRole).toInt() < right.data(StoreModel::kListingRole).toInt();
}

QStringList SelectedEntryNames(const QItemSelectionModel* selection) {
  QStringList names;
  if (selection == nullptr) return names;
  QModelIndexList rows = selection->selectedIndexes();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    if (row.column() == StoreModel::kNameColumn) names << StoreModel::Name(row);
  }
  return names;
}

}  // namespace tovek
