// The import list dialog: the local files about to be imported, newest row
// on top.  Add picks more files, Delete removes rows, and OK gives the list
// back only when it holds one to ten files and no folder.
#ifndef TOVEK_TRANSFERS_IMPORT_LIST_DIALOG_H_
#define TOVEK_TRANSFERS_IMPORT_LIST_DIALOG_H_

#include <QDialog>
#include <QStringList>

#include <functional>

#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
class PathList;
}  // namespace tovek
class QGroupBox;

namespace tovek {

class ImportListDialog : public QDialog {
  Q_OBJECT

 public:
  // Picks more files for Add: the paths in the picker's order, or none
  // when the picker was cancelled.
  using Picker = std::function<QStringList(QWidget* owner)>;
  explicit ImportListDialog(Picker picker, QWidget* parent = nullptr);

  // Before the dialog runs: one row per path, in order (the last on top).
  void SetImportList(const QStringList& paths);
  // After OK: the confirmed paths, top row first.
  const QStringList& ImportList() const { return import_list_; }

  void OnAdd();
  void OnDelete();

  PathList* List() const { return list_; }
  IconButton* AddButton() const { return add_; }
  IconButton* DeleteButton() const { return delete_; }
  IconButton* OkButton() const { return ok_; }
  IconButton* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  void AddRow(const QString& path);

  Picker picker_;
  LanguageResources lang_;
  QStringList import_list_;
  PathList* list_ = nullptr;
  IconButton* add_ = nullptr;
  IconButton* delete_ = nullptr;
  IconButton* ok_ = nullptr;
  IconButton* cancel_ = nullptr;
};

}  // namespace tovek

// The most rows the import list and operation list dialogs let through.
inline constexpr int kMaxListedEntries = 10;

#endif  // TOVEK_TRANSFERS_IMPORT_LIST_DIALOG_H_
