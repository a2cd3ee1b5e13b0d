// The operation list dialog: the store entries an export (or a delete) is
// about to work on, newest row on top, for the user to confirm.  OK passes
// only for one to ten entries and asks once more.
#ifndef TOVEK_TRANSFERS_OPERATION_LIST_DIALOG_H_
#define TOVEK_TRANSFERS_OPERATION_LIST_DIALOG_H_

#include <QDialog>
#include <QStringList>

#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
class PathList;
}  // namespace tovek

namespace tovek {

class OperationListDialog : public QDialog {
  Q_OBJECT

 public:
  // What the listed entries are about to undergo: the title, the OK
  // button and the last question say it.
  enum class Purpose { kExport, kDelete };
  explicit OperationListDialog(QWidget* parent = nullptr, Purpose purpose = Purpose::kExport);

  // The mirror folder of the store's root, for the entries' icons.
  void SetMirrorRoot(const QString& mirror_root) { mirror_root_ = mirror_root; }
  // Before the dialog runs: the entries' display forms ("H:/A/b.txt").
  void SetOperationList(const QStringList& display_forms);
  // After OK: the confirmed entries, top row first.
  const QStringList& OperationList() const { return operation_list_; }

  PathList* List() const { return list_; }
  IconButton* OkButton() const { return ok_; }
  IconButton* CancelButton() const { return cancel_; }

 public slots:
  void accept() override;

 private:
  LanguageResources lang_;
  Purpose purpose_;
  QString mirror_root_;
  QStringList operation_list_;
  PathList* list_ = nullptr;
  IconButton* ok_ = nullptr;
  IconButton* cancel_ = nullptr;
};

}  // namespace tovek

// The placeholder in the mirror of an entry's display form: the drive text
// (its first two characters) replaced by the mirror root.
QString PlaceholderOf(const QString& mirror_root, const QString& display_form);

#endif  // TOVEK_TRANSFERS_OPERATION_LIST_DIALOG_H_
