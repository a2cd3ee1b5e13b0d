#include "transfers/LocalListWidget.h"

#include <QListWidget>

#include "transfers/LocalVolumes.h"
#include "widgets/ShellIcons.h"

namespace tovek {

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

}  // namespace tovek
