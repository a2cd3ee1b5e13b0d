// The main window's item model: the store's entries as the local mirror
// lists them.  One row at the top stands for the drive (the store's root
// folder); below it each folder's entries in the list's order (folders
// first, in the reverse of the listing order, then files).  The file list
// shows one folder's rows of this model; the folder tree shows it through
// FolderTreeModel, which keeps the folders in listing order.
//
// A folder's rows are read from the mirror when they are first asked for,
// and an entry's icon when it is first shown: opening a large store reads
// only what the views show.
//
// The model follows the browser: whenever the browser changes the store or
// the mirror it tells which mirror folder changed, and the model lists
// that folder again (or renames or adds the one row).
#ifndef TOVEK_MAINWINDOW_STORE_MODEL_H_
#define TOVEK_MAINWINDOW_STORE_MODEL_H_

#include <QAbstractItemModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QItemSelectionModel;
struct ShellIcons;

namespace tovek {

class StoreBrowser;
struct EntryNode;

class StoreModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Role {
    kLocalPathRole = Qt::UserRole + 1,  // the entry's path in the mirror
    kFolderRole,                        // true for a folder (and the drive row)
    kListingRole,                       // place in the folder's listing order
    kTreeIconRole,                      // the tree's icon (open look while selected)
    kSizeRole,                          // qint64: a file's size, a folder's total below it
    kEntryCountRole,                    // a folder's number of entries; -1 for a file
  };
  // The columns of the details view.  Only the name column has text here
  // (EntryListModel words the others); every column answers the roles.
  enum Column { kNameColumn, kSizeColumn, kKindColumn, kEntriesColumn, kColumnCount };

  // Lists the mirror at once and follows browser's changes from then on.
  // browser must outlive the model.
  explicit StoreModel(StoreBrowser* browser, QObject* parent = nullptr);
  ~StoreModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // An edit of an entry's name is not applied here: it is handed on with
  // RenameRequested, and the row changes once the browser has renamed it.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The drive row (the store's root folder).
  QModelIndex RootIndex() const;
  // The folder at these names below the root (none: the root); invalid
  // when the model has no such folder.
  QModelIndex FolderIndex(const QStringList& components) const;
  // The folder names from the root down to index ("A", "B"); empty for the
  // drive row.
  QStringList Components(const QModelIndex& index) const;
  // The row of an entry (or the drive row) by its mirror path; invalid when
  // the model does not list it.
  QModelIndex IndexOfPath(const QString& local_path) const;
  static QString Name(const QModelIndex& index);
  static bool IsFolder(const QModelIndex& index);

  // Lists the whole mirror again (a reset: the views start afresh).
  void Reload();
  // Lists this mirror folder (and everything below it) again; the folder's
  // own row stays as it is.  A folder the model does not have reloads
  // everything.
  void ReloadFolder(const QString& local_folder);

 signals:
  // The user typed a new name for this entry.
  void RenameRequested(const QModelIndex& index, const QString& name);

 private:
  struct Item;
  Item* ItemOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const Item* item) const;
  // The item, its rows read from the mirror first when it is a folder
  // whose rows nobody has asked for yet.
  Item* Listed(const Item* item) const;
  // Finds an entry by its mirror path, reading the folders on the way.
  Item* FindItem(const QString& local_path) const;
  QString PathOf(const Item* item) const;
  const ShellIcons& IconsOf(const Item* item) const;
  // Reads one folder's rows from the mirror (its subfolders are read when
  // asked for).
  // Its sizes come from the engine's tree.
  void FillChildren(Item* item, const QString& folder) const;
  // After a folder's rows were listed again: the totals of the folders
  // above it, and their size cells.
  void UpdateTotalsAbove(Item* item);
  // Browser notifications.
  void OnFolderAdded(const QString& local_folder, const QString& name);
  void OnEntryRenamed(const QString& local_folder, const QString& old_name,
                      const QString& new_name);

  StoreBrowser* browser_;
  std::unique_ptr<Item> top_;  // invisible; its one child is the drive row
};

// The folder tree's view of a StoreModel: folders only, in the folder's
// listing order, with the folder icons that open while selected and the
// drive icon on the drive row.
class FolderTreeModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit FolderTreeModel(StoreModel* source, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool filterAcceptsColumn(int source_column, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The names of the selected rows of a list in row order (a row selected
// in several columns counts once).
QStringList SelectedEntryNames(const QItemSelectionModel* selection);

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_STORE_MODEL_H_
