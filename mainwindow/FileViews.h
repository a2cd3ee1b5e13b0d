// The right-hand side of the main window: the open folder's entries in
// one of two views over one EntryListModel, the icon view (the window's
// file list) and the details view (columns Name, Size, Kind, Entries,
// sorted by a click on a column's header), with the filter field above
// them.  Both views share one selection, so every command that works on
// the list's selection works from either.  The View menu's actions live
// here: Icons (Ctrl+1), Details (Ctrl+2), Filter (Ctrl+F) and Find in disk
// (Ctrl+Shift+F, carried out by the window).  The chosen view and order are
// remembered across runs (ViewChoice).
#ifndef TOVEK_MAINWINDOW_FILE_VIEWS_H_
#define TOVEK_MAINWINDOW_FILE_VIEWS_H_

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class LanguageResources;
class QAbstractItemView;
class QAction;
class QListView;
class QMenuBar;
class QModelIndex;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace tovek {

class EntryListModel;

// The filter field: Esc clears it and asks to close (it never reaches the
// window, where Esc would end it).
class FilterField : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

 signals:
  void CloseRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class FileViews : public QWidget {
  Q_OBJECT

 public:
  // icons: the window's file list, already over entries; it moves into
  // this widget.  entries and lang must outlive it.
  FileViews(EntryListModel* entries, QListView* icons, const LanguageResources* lang,
            QWidget* window, QWidget* parent);

  QListView* Icons() const { return icons_; }
  QTreeView* Details() const { return details_; }
  // The view shown now.
  QAbstractItemView* Active() const;
  bool ShowingDetails() const;
  // Shows the details view (or the icon view) and remembers the choice.
  void ShowDetails(bool details);

  // Both views show this folder (an index of the store model); the filter
  // follows it.
  void SetFolder(const QModelIndex& source_folder);

  FilterField* Filter() const { return filter_; }
  // Shows the filter field with the focus in it.
  void OpenFilter();
  // Clears and hides the filter field; the focus goes back to the view.
  void CloseFilter();

  QAction* FindInDiskAction() const { return find_in_disk_; }
  // Texts of the actions, the header and the filter field in the loaded
  // language.
  void ApplyLanguage();
  // Adds the View menu to a menu bar, before its third menu (Language).
  void AddViewMenu(QMenuBar* bar);

 private:
  void RestoreChoice();
  void RememberChoice() const;

  EntryListModel* entries_;
  const LanguageResources* lang_;
  QListView* icons_;
  QTreeView* details_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* filter_bar_ = nullptr;
  FilterField* filter_ = nullptr;
  QToolButton* filter_close_ = nullptr;
  QAction* show_icons_ = nullptr;
  QAction* show_details_ = nullptr;
  QAction* open_filter_ = nullptr;
  QAction* find_in_disk_ = nullptr;
  QPointer<QMenu> view_menu_;
  bool restoring_ = false;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_FILE_VIEWS_H_
