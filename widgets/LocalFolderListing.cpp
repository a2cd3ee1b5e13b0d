/*
 * Reads a folder into name-and-kind entries and regroups such a listing for display. The
 * regrouping works on the listing alone and never goes back to the disk.
 */
#include "widgets/LocalFolderListing.h"

#include <QDir>
#include <QFileInfo>

namespace tovek {

int ListLocalFolder(const QString& folder, std::vector<LocalEntry>* entries, FolderLinks links) {
  entries->clear();
  QDir dir(folder);
  // QDir takes an empty path for the current directory, so an empty folder is refused first. The
  // caller's vector is already cleared on this return.
  if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) return 255;
  const QFileInfoList infos =
      dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDir::Name | QDir::IgnoreCase);
  entries->reserve(static_cast<std::size_t>(infos.size()));
  for (const QFileInfo& info : infos) {
    // isDir() follows a link to its target.
    const bool is_folder = info.isDir() && (!info.isSymLink() || links == FolderLinks::kAsFolders);
    entries->push_back({info.fileName(), is_folder});
  }
  return 1;
}

std::vector<LocalEntry> ListViewOrder(const std::vector<LocalEntry>& listing) {
  std::vector<LocalEntry> view;
  view.reserve(listing.size());
  for (const LocalEntry& e : listing) {
    // Inserting at the front is what turns the folders round.
    if (e.folder) view.insert(view.begin(), e);
  }
  for (const LocalEntry& e : listing) {
    if (!e.folder) view.push_back(e);
  }
  return view;
}

}  // namespace tovek
