// The import list dialog: the local files about to be imported, newest row
// on top.  Add picks more files, Delete removes rows, and OK gives the list
// back only when it holds one to ten files and no folder.
#ifndef TOVEK_TRANSFERS_FILE_CHECK_IN_LIST_H_
#define TOVEK_TRANSFERS_FILE_CHECK_IN_LIST_H_

#include <QDialog>
#include <QStringList>

#include <functional>

#include "widgets/LanguageResources.h"

class CButtonST;
class CPathList;
class QGroupBox;

class CFileCheckInListDlg : public QDialog {
  Q_OBJECT

 public:
  // Picks more files for Add: the paths in the picker's order, or none
  // when the picker was cancelled.
  using Picker = std::function<QStringList(QWidget* owner)>;
  explicit CFileCheckInListDlg(Picker picker, QWidget* parent = nullptr);

  // Before the dialog runs: one row per path, in order (the last on top).
  void SetImportList(const QStringList& paths);
  // After OK: the confirmed paths, top row first.
  const QStringList& ImportList() const { return import_list_; }

  void OnAdd();
  void OnDelete();

  CPathList* List() const { return list_; }
  CButtonST* AddButton() const { return add_; }
  CButtonST* DeleteButton() const { return delete_; }
  CButtonST* OkButton() const { return ok_; }
  CButtonST* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  void AddRow(const QString& path);

  Picker picker_;
  LanguageResources lang_;
  QStringList import_list_;
  CPathList* list_ = nullptr;
  CButtonST* add_ = nullptr;
  CButtonST* delete_ = nullptr;
  CButtonST* ok_ = nullptr;
  CButtonST* cancel_ = nullptr;
};

// The most rows the import list and operation list dialogs let through.
inline constexpr int kMaxListedEntries = 10;

#endif  // TOVEK_TRANSFERS_FILE_CHECK_IN_LIST_H_
