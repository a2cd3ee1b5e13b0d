// The plain list of a local folder that the dialogs browsing the computer
// show (save-to dialog, file picker): filling it in the list view's order
// with the folder's icons, reading its names back, finding its selection.
#ifndef TOVEK_TRANSFERS_LOCAL_LIST_WIDGET_H_
#define TOVEK_TRANSFERS_LOCAL_LIST_WIDGET_H_

#include <QString>
#include <QStringList>
#include <vector>

#include "widgets/LocalFolderListing.h"

class QListWidget;
class QListWidgetItem;

namespace tovek {

// Adds shown (entries of folder) to list in ListViewOrder, each with its icon.
void FillLocalList(QListWidget* list, const QString& folder, const std::vector<LocalEntry>& shown);
// The item texts, top to bottom.
QStringList LocalListNames(const QListWidget* list);
// The first selected item from the top, or nullptr.
QListWidgetItem* FirstSelectedItem(const QListWidget* list);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_LOCAL_LIST_WIDGET_H_
