// Listing of a local folder (the mirror, or a folder of the computer in
// the save-to dialog) in the orders the views use.  The listing
// order is the names sorted without regard to case, so it is the same on
// every computer; a plain readdir order would change from one file system
// to the next.
#ifndef TOVEK_WIDGETS_LOCAL_FOLDER_LISTING_H_
#define TOVEK_WIDGETS_LOCAL_FOLDER_LISTING_H_

#include <QString>
#include <vector>

namespace tovek {

struct LocalEntry {
  QString name;
  bool folder = false;
};

// How a symbolic link to a folder is listed.
enum class FolderLinks {
  // As a file, never walked into: the mirror holds only what the program
  // made, so a link there came from outside.
  kAsFiles,
  // As a folder: a dialog that browses the computer shows a link to a
  // folder (a common way to reach another disk) as the folder it is.
  kAsFolders,
};

// The entries of folder ("." and ".." left out) in listing order.
// 1 listed, 255 when the folder cannot be listed.  A dangling link is a
// file either way.
int ListLocalFolder(const QString& folder, std::vector<LocalEntry>* entries,
                    FolderLinks links = FolderLinks::kAsFiles);
// The list view's order: each folder goes to the top as it comes, so
// folders stand first in the reverse of the listing order; files follow
// in listing order.  Folders X, Y and files a, b give Y, X, a, b.
std::vector<LocalEntry> ListViewOrder(const std::vector<LocalEntry>& listing);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_LOCAL_FOLDER_LISTING_H_
