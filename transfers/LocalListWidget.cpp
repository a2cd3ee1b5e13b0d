/*
 * Lists local folders for browsing dialogs and moves between them. OfferedEntries reads and
 * filters a folder, FillLocalList shows the result, and LocalFolderMoves turns a selected name
 * back into a path. Items hold names only, so shown() must give the folder the list was filled
 * from.
 */
#include "transfers/LocalListWidget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>

#include "transfers/LocalVolumes.h"
#include "widgets/ShellIcons.h"

namespace tovek {

// With "/mnt/disk" excluded, a link "/home/u/x" to "/mnt/disk/a" is caught only by the resolved
// path. A path that does not exist resolves to an empty string, which matches nothing, so the
// written path decides.
bool IsExcludedPath(const QString& path, const QStringList& excluded) {
  if (excluded.isEmpty()) return false;
  const QFileInfo info(path);
  return IsInsideAny(info.absoluteFilePath(), excluded) ||
         IsInsideAny(info.canonicalFilePath(), excluded);
}

std::vector<LocalEntry> OfferedEntries(const QString& folder, const QStringList& excluded,
                                       const std::function<bool(const LocalEntry&)>& keep) {
  std::vector<LocalEntry> entries;
  if (ListLocalFolder(folder, &entries, FolderLinks::kAsFolders) != 1) return {};
  std::vector<LocalEntry> offered;
  for (const LocalEntry& e : entries) {
    if (e.name.startsWith('.')) continue;
    if (keep && !keep(e)) continue;
    // Last, as it resolves links on the disk; keep can therefore still be handed an excluded
    // entry.
    if (IsExcludedPath(JoinLocalPath(folder, e.name), excluded)) continue;
    offered.push_back(e);
  }
  return offered;
}

// Adds below any items already in list, which owns the new ones.
void FillLocalList(QListWidget* list, const QString& folder, const std::vector<LocalEntry>& shown) {
  for (const LocalEntry& e : ListViewOrder(shown)) {
    new QListWidgetItem(GetShellIcons(JoinLocalPath(folder, e.name)).normal, e.name, list);
  }
}

QStringList LocalListNames(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

QListWidgetItem* FirstSelectedItem(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) return list->item(i);
  }
  return nullptr;
}

LocalFolderMoves::LocalFolderMoves(QListWidget* list, QAbstractButton* back, QComboBox* drives,
                                   std::function<QString()> shown,
                                   std::function<void(const QString&)> show)
    : list_(list), back_(back), drives_(drives), shown_(std::move(shown)), show_(std::move(show)) {}

void LocalFolderMoves::OpenSelected() const {
  QListWidgetItem* item = FirstSelectedItem(list_);
  if (item == nullptr) return;
  const QString full = JoinLocalPath(shown_(), item->text());
  const QFileInfo info(full);
  // A path gone since the listing passes this test and is handed to show_.
  if (info.exists() && !info.isDir()) return;  // a file: nothing to open
  show_(full);
  back_->setEnabled(true);
}

// From "/home" the parent is "/", so Back goes off; from "/home/u" it stays as it was.
void LocalFolderMoves::GoToParent() const {
  bool at_top = false;
  const QString parent = ParentFolder(shown_(), &at_top);
  if (at_top) back_->setEnabled(false);
  show_(parent);
}

void LocalFolderMoves::ChangeDrive(int index) const {
  // A combo box reports -1 when it has no current item.
  if (index < 0) return;
  show_(drives_->itemText(index));
}

}  // namespace tovek
