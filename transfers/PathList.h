// The two-column path list of the import list and operation list dialogs:
// a name with its icon, and the full path.  Every row goes to the top, so
// the list reads back (top to bottom) in the reverse order of insertion.
#ifndef TOVEK_TRANSFERS_PATH_LIST_H_
#define TOVEK_TRANSFERS_PATH_LIST_H_

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableWidget>

class LanguageResources;

namespace tovek {

class PathList : public QTableWidget {
  Q_OBJECT

 public:
  explicit PathList(QWidget* parent = nullptr);

  // Column headers from the language (name and path texts).
  void SetHeaders(const LanguageResources& lang);
  // Inserts a row at the top: name and icon in column 0, path in column 1.
  void AddPathRow(const QString& name, const QString& path, const QIcon& icon);
  // True when some row's path equals path exactly (case-sensitive).
  bool HasPath(const QString& path) const;
  // The paths from the top row to the bottom row.
  QStringList Paths() const;
  QStringList Names() const;
  // The selected rows in ascending order.
  QList<int> SelectedRows() const;
  // Removes the selected rows (from the highest index down); their count.
  int RemoveSelectedRows();
};

}  // namespace tovek


#endif  // TOVEK_TRANSFERS_PATH_LIST_H_
