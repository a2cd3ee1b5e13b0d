// The operation list dialog: the store entries an export (or a delete) is
// about to work on, newest row on top, for the user to confirm.  OK passes
// only for one to ten entries and asks once more.
#ifndef TOVEK_TRANSFERS_FILE_LIST_DLG_H_
#define TOVEK_TRANSFERS_FILE_LIST_DLG_H_

#include <QDialog>
#include <QStringList>

#include "widgets/LanguageResources.h"

class CButtonST;
class CPathList;

class CFileListDlg : public QDialog {
  Q_OBJECT

 public:
  // What the listed entries are about to undergo: the title, the OK
  // button and the last question say it.
  enum class Purpose { kExport, kDelete };
  explicit CFileListDlg(QWidget* parent = nullptr, Purpose purpose = Purpose::kExport);

  // The mirror folder of the store's root, for the entries' icons.
  void SetMirrorRoot(const QString& mirror_root) { mirror_root_ = mirror_root; }
  // Before the dialog runs: the entries' display forms ("H:/A/b.txt").
  void SetOperationList(const QStringList& display_forms);
  // After OK: the confirmed entries, top row first.
  const QStringList& OperationList() const { return operation_list_; }

  CPathList* List() const { return list_; }
  CButtonST* OkButton() const { return ok_; }
  CButtonST* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  LanguageResources lang_;
  Purpose purpose_;
  QString mirror_root_;
  QStringList operation_list_;
  CPathList* list_ = nullptr;
  CButtonST* ok_ = nullptr;
  CButtonST* cancel_ = nullptr;
};

// The placeholder in the mirror of an entry's display form: the drive text
// (its first two characters) replaced by the mirror root.
QString PlaceholderOf(const QString& mirror_root, const QString& display_form);

#endif  // TOVEK_TRANSFERS_FILE_LIST_DLG_H_
