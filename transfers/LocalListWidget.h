// The plain list of a local folder that the dialogs browsing the computer
// show (save-to dialog, file picker): filling it in the list view's order
// with the folder's icons, reading its names back, finding its selection,
// and moving through folders with it.
#ifndef TOVEK_TRANSFERS_LOCAL_LIST_WIDGET_H_
#define TOVEK_TRANSFERS_LOCAL_LIST_WIDGET_H_

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "widgets/LocalFolderListing.h"

class QAbstractButton;
class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace tovek {

// True when path, as written or resolved, is one of excluded or lies below
// one (excluded holds resolved paths).
bool IsExcludedPath(const QString& path, const QStringList& excluded);
// The entries of folder the two dialogs offer: links to folders listed as
// folders; hidden entries (a leading ".", which in a home folder would bury
// the ones people use) and excluded paths left out, and whatever keep
// (when set) refuses.  Empty when the folder cannot be listed.
std::vector<LocalEntry> OfferedEntries(const QString& folder, const QStringList& excluded,
                                       const std::function<bool(const LocalEntry&)>& keep = {});
// Adds shown (entries of folder) to list in ListViewOrder, each with its icon.
void FillLocalList(QListWidget* list, const QString& folder, const std::vector<LocalEntry>& shown);
// The item texts, top to bottom.
QStringList LocalListNames(const QListWidget* list);
// The first selected item from the top, or nullptr.
QListWidgetItem* FirstSelectedItem(const QListWidget* list);

// The moves of a dialog through local folders: into the selected folder,
// up to the parent (Back is disabled at "/"), to a drive of the drive box.
// shown() gives the folder on view; show(path) lists another one.
class LocalFolderMoves {
 public:
  LocalFolderMoves(QListWidget* list, QAbstractButton* back, QComboBox* drives,
                   std::function<QString()> shown, std::function<void(const QString&)> show);
  // Opens the first selected entry when it is a folder.
  void OpenSelected() const;
  void GoToParent() const;
  void ChangeDrive(int index) const;

 private:
  QListWidget* list_;
  QAbstractButton* back_;
  QComboBox* drives_;
  std::function<QString()> shown_;
  std::function<void(const QString&)> show_;
};

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_LOCAL_LIST_WIDGET_H_
