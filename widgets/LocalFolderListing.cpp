#include "widgets/LocalFolderListing.h"

#include <QDir>
#include <QFileInfo>

namespace tovek {

int ListLocalFolder(const QString& folder, std::vector<LocalEntry>* entries) {
  entries->clear();
  QDir dir(folder);
  if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) return 255;
  const QFileInfoList infos =
      dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDir::Name | QDir::IgnoreCase);
  entries->reserve(static_cast<std::size_t>(infos.size()));
  for (const QFileInfo& info : infos) {
    // A link in the mirror was not made by us: show it as a file, never
    // walk into it.
    entries->push_back({info.fileName(), info.isDir() && !info.isSymLink()});
  }
  return 1;
}

std::vector<LocalEntry> ListViewOrder(const std::vector<LocalEntry>& listing) {
  std::vector<LocalEntry> view;
  view.reserve(listing.size());
  for (const LocalEntry& e : listing) {
    if (e.folder) view.insert(view.begin(), e);
  }
  for (const LocalEntry& e : listing) {
    if (!e.folder) view.push_back(e);
  }
  return view;
}

}  // namespace tovek
