// What the file list's two views (icons and details) show of a
// StoreModel: the same rows, with the details' columns worded in the
// window's language, optionally sorted by a column and filtered by name.
// Unsorted (sort column -1) the rows keep the store model's own order.
// The filter applies to the entries of one folder (the open one); every
// other row stays, so the folder and the rows above it never vanish.
#ifndef TOVEK_MAINWINDOW_ENTRY_LIST_MODEL_H_
#define TOVEK_MAINWINDOW_ENTRY_LIST_MODEL_H_

#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QString>

class LanguageResources;

namespace tovek {

class StoreModel;

// The kind of an entry in words: "Folder", "TXT file", "File".
QString EntryKindText(const LanguageResources& lang, const QString& name, bool folder);

class EntryListModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // source and lang must outlive the model.
  EntryListModel(StoreModel* source, const LanguageResources* lang, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Shows only those entries of source_folder (a StoreModel index) whose
  // name contains text, in any letter case; empty text shows them all.
  void SetNameFilter(const QModelIndex& source_folder, const QString& text);
  QString NameFilter() const { return filter_text_; }
  // The language changed: the header is worded again (and an order by
  // kind made again).
  void LanguageChanged();

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  // Folders come before files in either direction; equal cells fall back
  // to the name, then to the store model's order.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  const LanguageResources* lang_;
  QPersistentModelIndex filter_folder_;
  QString filter_text_;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_ENTRY_LIST_MODEL_H_
