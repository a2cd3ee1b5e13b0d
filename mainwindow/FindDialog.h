// "Find in disk": a window beside the main window that searches every
// folder's entry names (the node tree, the whole store in memory) for the
// text typed, and lists each match's path, size and kind.  Its commands
// act through the main window: Show in folder opens the match's folder
// with the chosen matches selected, Export and Delete do the same and
// then run the window's command on that selection (so a command takes
// matches of one folder at a time).  The list follows every change of the
// store's entries by searching again.
#ifndef TOVEK_MAINWINDOW_FIND_DIALOG_H_
#define TOVEK_MAINWINDOW_FIND_DIALOG_H_

#include <QDialog>
#include <QStringList>

#include <functional>

class LanguageResources;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;

namespace tovek {

class FoundEntriesModel;
class StoreBrowser;

// One match: its folder's names below the root and its own name (local
// names, as the views show them).
struct FoundEntry {
  QStringList folder;
  QString name;
};

class FindDialog : public QDialog {
  Q_OBJECT

 public:
  // Opens the folder and selects these of its entries; false when the
  // folder or an entry is gone.
  using ShowEntries = std::function<bool(const QStringList& folder, const QStringList& names)>;
  // Runs a main window command (tovek::cmd) on the window's selection.
  using RunCommand = std::function<void(int command)>;

  // browser and lang must outlive the dialog.  writable offers Delete.
  FindDialog(StoreBrowser* browser, const LanguageResources* lang, bool writable, ShowEntries show,
             RunCommand run, QWidget* parent);

  // Searches now for text and lists the matches (typing searches after a
  // short pause).
  void Search(const QString& text);
  // The selected matches, in list order.
  QList<FoundEntry> SelectedEntries() const;
  // The commands of the buttons (tovek::cmd::kExport, kDelete; 0 for Show in folder).
  void RunOnSelection(int command);
  void ApplyLanguage();

  QLineEdit* Field() const { return field_; }
  // The list of matches (columns path, size, kind) over its model.
  QTreeView* Results() const { return results_; }
  QLabel* Count() const { return count_; }
  QPushButton* ShowButton() const { return show_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* DeleteButton() const { return delete_; }

 private:
  // The selected matches' one folder; false when there are none or they
  // lie in several folders.
  bool SelectionFolder(QStringList* folder) const;
  void UpdateButtons();

  StoreBrowser* browser_;
  const LanguageResources* lang_;
  ShowEntries show_entries_;
  RunCommand run_;
  QLineEdit* field_ = nullptr;
  QLabel* field_label_ = nullptr;
  FoundEntriesModel* found_ = nullptr;
  QTreeView* results_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* show_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer* typing_ = nullptr;
  QString searched_;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_FIND_DIALOG_H_
