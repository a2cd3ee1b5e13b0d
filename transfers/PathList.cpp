/*
 * Keeps names and paths in a table whose cells are the only store: the lookups and the lists
 * handed out read the item texts directly, which is why editing is switched off. New rows enter at
 * index 0, and removal works on the sorted selection.
 */
#include "transfers/PathList.h"

#include <QHeaderView>

#include <algorithm>

#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "transfers/TransferTexts.h"
#include "widgets/PathText.h"
#include "widgets/TextIds.h"

namespace {
constexpr int kNameWidth = 120;
constexpr int kPathWidth = 240;
}  // namespace

tovek::PathList::PathList(QWidget* parent) : QTableWidget(0, 2, parent) {
  setObjectName(QStringLiteral("pathList"));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  // The path column stretches over the width that the name column leaves.
  horizontalHeader()->setStretchLastSection(true);
  setColumnWidth(0, kNameWidth);
  setColumnWidth(1, kPathWidth);
  setIconSize(QSize(16, 16));
}

void tovek::PathList::SetHeaders(const LanguageResources& lang) {
  setHorizontalHeaderLabels({lang.Text(tovek::kTextNameColumn), lang.Text(tovek::kTextPathColumn)});
}

void tovek::PathList::AddPathRow(const QString& name, const QString& path, const QIcon& icon) {
  insertRow(0);
  setItem(0, 0, new QTableWidgetItem(icon, name));
  auto* full = new QTableWidgetItem(path);
  full->setToolTip(PlainToolTip(path));
  setItem(0, 1, full);
}

bool tovek::PathList::HasPath(const QString& path) const {
  for (int r = 0; r < rowCount(); ++r) {
    if (item(r, 1) != nullptr && item(r, 1)->text() == path) return true;
  }
  return false;
}

QStringList tovek::PathList::Paths() const {
  QStringList paths;
  // A row without an item gives an empty string, so position i in the result still stands for row
  // i.
  for (int r = 0; r < rowCount(); ++r) paths << (item(r, 1) ? item(r, 1)->text() : QString());
  return paths;
}

QStringList tovek::PathList::Names() const {
  QStringList names;
  for (int r = 0; r < rowCount(); ++r) names << (item(r, 0) ? item(r, 0)->text() : QString());
  return names;
}

QList<int> tovek::PathList::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
  // The selection model promises no order, and RemoveSelectedRows needs the rows ascending.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int tovek::PathList::RemoveSelectedRows() {
  const QList<int> rows = SelectedRows();
  // Removing a row shifts those below it. With rows 1 and 3 selected, taking 1 first would turn 3
  // into 2, and the second removal would hit the wrong row.
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) removeRow(*it);
  return static_cast<int>(rows.size());
}
