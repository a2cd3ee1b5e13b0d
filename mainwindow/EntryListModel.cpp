/*
 * Turns the store model's raw entry data into worded cells and decides which rows the two file
 * views show and in what order. Size, entry count and folder flag are read from a row's
 * name-column cell whichever column is painted or compared, so the code steps to that sibling
 * first. Choosing a sort column leads to lessThan through the base class, and SetNameFilter leads
 * to filterAcceptsRow. EntryKindText words the kind for painting and for sorting alike, which ties
 * the order by kind to the loaded language.
 */
#include "mainwindow/EntryListModel.h"

#include "mainwindow/StoreModel.h"
#include "store/LocalName.h"
#include "widgets/LanguageResources.h"
#include "widgets/SizeText.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// Indexed by column number, so the texts must stand in the order of StoreModel's column constants.
constexpr int kHeaderTexts[StoreModel::kColumnCount] = {kTextColumnName, kTextColumnSize,
                                                        kTextColumnKind, kTextColumnEntries};

// The three-way comparison of two rows' cells in one column (names
// without regard to case).
int CompareCells(const QModelIndex& left, const QModelIndex& right, int column,
                 const LanguageResources& lang) {
  const QModelIndex l = left.siblingAtColumn(StoreModel::kNameColumn);
  const QModelIndex r = right.siblingAtColumn(StoreModel::kNameColumn);
  switch (column) {
    case StoreModel::kSizeColumn: {
      const qint64 a = l.data(StoreModel::kSizeRole).toLongLong();
      const qint64 b = r.data(StoreModel::kSizeRole).toLongLong();
      // Compared, not subtracted: the difference of two 64-bit sizes may not fit the int returned.
      return a < b ? -1 : a > b ? 1 : 0;
    }
    case StoreModel::kKindColumn:
      // The words shown are compared, so two folders tie here and lessThan goes on to their names.
      return EntryKindText(lang, StoreModel::Name(l), StoreModel::IsFolder(l))
          .compare(EntryKindText(lang, StoreModel::Name(r), StoreModel::IsFolder(r)),
                   Qt::CaseInsensitive);
    case StoreModel::kEntriesColumn: {
      const int a = l.data(StoreModel::kEntryCountRole).toInt();
      const int b = r.data(StoreModel::kEntryCountRole).toInt();
      return a < b ? -1 : a > b ? 1 : 0;
    }
    default: return StoreModel::Name(l).compare(StoreModel::Name(r), Qt::CaseInsensitive);
  }
}

}  // namespace

QString EntryKindText(const LanguageResources& lang, const QString& name, bool folder) {
  if (folder) return lang.Text(kTextKindFolder);
  // The dot is a byte offset into the UTF-8 form, so the cut is made there too; in the QString a
  // name with non-ASCII letters would have other offsets. For "plan.txt" the dot is at 4, and
  // substr(5) gives "txt", shown as "TXT".
  const std::string utf8 = name.toStdString();
  const std::size_t dot = ExtensionStart(utf8, true);
  if (dot == std::string::npos) return lang.Text(kTextKindFile);
  return lang.Text(kTextKindFileType).arg(QString::fromStdString(utf8.substr(dot + 1)).toUpper());
}

EntryListModel::EntryListModel(StoreModel* source, const LanguageResources* lang, QObject* parent)
    : QSortFilterProxyModel(parent), lang_(lang) {
  setSourceModel(source);
  // Rows that the store model adds or changes are filtered and placed again without a call from
  // here.
  setDynamicSortFilter(true);
  // Unsorted until a column is chosen: the store model's order.
  sort(-1);
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::TextAlignmentRole &&
      (index.column() == StoreModel::kSizeColumn || index.column() == StoreModel::kEntriesColumn)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return QSortFilterProxyModel::data(index, role);
  const QModelIndex name = index.siblingAtColumn(StoreModel::kNameColumn);
  const bool folder = StoreModel::IsFolder(name);
  switch (index.column()) {
    case StoreModel::kSizeColumn:
      return FormatSize(static_cast<double>(name.data(StoreModel::kSizeRole).toLongLong()));
    case StoreModel::kKindColumn: return EntryKindText(*lang_, StoreModel::Name(name), folder);
    case StoreModel::kEntriesColumn:
      // A file gets an empty value, which leaves its cell blank instead of showing 0.
      return folder ? QVariant(name.data(StoreModel::kEntryCountRole).toInt()) : QVariant();
    default: return QSortFilterProxyModel::data(index, role);
  }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= StoreModel::kColumnCount) {
    return QSortFilterProxyModel::headerData(section, orientation, role);
  }
  return lang_->Text(kHeaderTexts[section]);
}

void EntryListModel::SetNameFilter(const QModelIndex& source_folder, const QString& text) {
  // Setting the same folder and text again costs no new pass over the rows.
  if (filter_folder_ == QPersistentModelIndex(source_folder) && filter_text_ == text) return;
  filter_folder_ = source_folder;
  filter_text_ = text;
  invalidateFilter();
}

void EntryListModel::LanguageChanged() {
  emit headerDataChanged(Qt::Horizontal, 0, StoreModel::kColumnCount - 1);
  // The kind column's order is by its words; the cells are worded as they
  // are painted.
  if (sortColumn() == StoreModel::kKindColumn) invalidate();
}

// Only the entry's own name counts: a folder whose name lacks the text is hidden even when
// something below it would match.
bool EntryListModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (filter_text_.isEmpty() || source_parent != filter_folder_) return true;
  const QModelIndex entry =
      sourceModel()->index(source_row, StoreModel::kNameColumn, source_parent);
  return StoreModel::Name(entry).contains(filter_text_, Qt::CaseInsensitive);
}

bool EntryListModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const bool left_folder = StoreModel::IsFolder(left.siblingAtColumn(StoreModel::kNameColumn));
  const bool right_folder = StoreModel::IsFolder(right.siblingAtColumn(StoreModel::kNameColumn));
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // lessThan's answer is reversed for a descending order; folders stay first.
  if (left_folder != right_folder) return ascending ? left_folder : right_folder;
  // The fallback to the name turns with the direction: sorted by size descending, "b.txt" comes
  // before "a.txt" when both have 10 bytes.
  for (int column : {left.column(), static_cast<int>(StoreModel::kNameColumn)}) {
    if (const int c = CompareCells(left, right, column, *lang_); c != 0) return c < 0;
  }
  // These are store model rows, so names that differ only in case still get a fixed order.
  return left.row() < right.row();
}

}  // namespace tovek
