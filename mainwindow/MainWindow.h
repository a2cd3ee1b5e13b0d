// The main window: the private store as a folder tree beside the contents
// of one folder, with the command buttons above and the status bar below.
// Both views show one item model of the store (StoreModel, the tree through
// its folder-only FolderTreeModel); the model follows the browser's
// changes by itself, so this class lays out the widgets, wires the commands
// and turns the browser's answers into messages.
#ifndef TOVEK_MAINWINDOW_MAIN_WINDOW_H_
#define TOVEK_MAINWINDOW_MAIN_WINDOW_H_

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

#include "mainwindow/MainWindowActions.h"
#include "mainwindow/StoreBrowser.h"
#include "widgets/LanguageResources.h"

namespace tovek {
class IconButton;
class HyperLink;
}  // namespace tovek
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QModelIndex;
class QSplitter;
class QSystemTrayIcon;
class QTreeView;

namespace tovek {

class DiskLibrary;
class EntryCommands;
class EntryListModel;
class FileViews;
class FindDialog;
class FolderTreeModel;
class MainWindowExport;
class MainWindowHandOut;
class MainWindowImport;
class StoreEngine;
class StoreModel;

// What start-up hands to the main window: the chosen disk.
struct SelectedDisk {
  QString DevicePath;  // block device or image file
  QString DriveName;   // drive letter and colon, e.g. "H:"
};

inline const QColor kBackgroundColour(216, 228, 248);

// Pane widths of the status bar for a client width: 0.5, 0.15, 0.11, the
// label's own width, 0.12 of the width, each cut to whole pixels.
std::array<int, 5> StatusPaneWidths(int client_width, int label_width);

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  // engine and disks must outlive the window (null: the process-wide ones).
  // mirror_base: where the mirror lives; empty for MirrorPaths::DefaultBase.
  MainWindow(StoreEngine* engine, DiskLibrary* disks, const SelectedDisk& disk,
             QWidget* parent = nullptr, const QString& mirror_base = QString());
  ~MainWindow() override;

  // Sets texts and commands, builds the mirror and the views and starts
  // the activity log.  1 ready; -1 when the log refused to start (message
  // 2614 shown, the window has ended with the OK result).
  int Initialise();
  // Initialise, then show the window and wait until it ends (done()).
  // Hiding the window does not end it.  The window's result.
  int Run();

  // ---- The status bar ----
  void UpdateStatusBar(const EntryNode* node);
  double ShowFreeSpace(bool write_pane);
  QString PaneText(int pane) const;
  void ApplyWriteCommandPolicy();

  // ---- Commands (what the actions carry out) ----
  // Triggers the action of a command number (tovek::cmd).
  void OnCommand(int command);
  // Opens the folder of a row of the tree (an index of TreeModel()).
  void OnTreeDoubleClick(const QModelIndex& tree_index);
  // The status bar follows the list's selection, however it was made: the
  // folder summary for none, the entry for one, the count and total size
  // for more.
  void OnSelectionChanged();
  void OnListDoubleClick();
  void OnBack();
  // Lists the open folder's mirror again.
  void OnRefresh();
  void OnLanguage(int command);
  // The notification icon's double click (and a second start of the
  // program): brings a hidden window back; a shown one stays as it is.
  void OnShowRequest();
  // The commands whose work lives outside the window (import, export,
  // whole-disk export) plug in here; their buttons and menu items stay
  // disabled until they do.  The same as Actions().SetHandler().
  void SetCommandHandler(int command, std::function<void()> handler);
  MainWindowActions& Actions() { return *actions_; }

  // ---- Views and find ----
  // Opens a folder (names below the root) and selects these of its
  // entries in the view shown, the first one current; a filter that would
  // hide them is closed.  False (and a message) when the folder or an
  // entry is gone.
  bool ShowEntries(const QStringList& folder, const QStringList& names);
  // Find in disk: shows the find window (made at the first use).
  void OnFindInDisk();
  FileViews* Views() const { return views_; }
  EntryListModel* Entries() const { return entries_; }
  // Null until Find in disk was first used.
  FindDialog* Finder() const { return find_; }

  // ---- Notification-area icon ----
  // Adds the icon (161, tip kTextTrayTip) when the desktop has a notification
  // area; without one there is no icon and Hide is not offered, so nothing
  // can hide the window for good.
  void AddTrayIcon();
  // The icon's menu as a right click shows it: show, hide and exit in the
  // language the language file holds now (no menu without one), show
  // greyed for a shown window that is not minimised, hide greyed for a
  // hidden one.  Owned by the window; null when there is no language.
  QMenu* PrepareTrayMenu();
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  // Runs command now, or once no long work (a job, a save) is running.
  void WhenIdle(std::function<void()> command);
  // Ends the window the way an end signal does (the icon's Exit comes here
  // too): the dialog open over it closes without a question, the command
  // behind it unwinds, running work finishes, and only then do the end
  // duties run.  Looks again every little while until then.
  void RequestEnd();

  // ---- Parts, for the program and for tests ----
  StoreBrowser& Browser() { return *browser_; }
  const StoreBrowser& Browser() const { return *browser_; }
  StoreModel* Model() const { return model_; }
  FolderTreeModel* TreeModel() const { return tree_model_; }
  const SelectedDisk& Disk() const { return disk_; }
  LanguageResources& Language() { return lang_; }
  bool StoreWritable() const { return writable_; }
  // Opens the store for browsing and export only, for this reason (the
  // disk is in use by another program, the store is damaged).  Before
  // Initialise.  A damaged store is found by the window itself too.
  void SetReadOnlyReason(const QString& reason) { read_only_reason_ = reason; }
  // The program checked the store just before making the window and found
  // no damage (or gave the reason above): the window does not check it
  // again, which on a full store takes a noticeable part of the start.
  void SetStoreChecked() { store_checked_ = true; }
  QString ReadOnlyReason() const { return read_only_reason_; }

  IconButton* BackButton() const { return back_; }
  IconButton* ExportButton() const { return export_; }
  IconButton* NewFolderButton() const { return new_folder_; }
  IconButton* ImportButton() const { return import_; }
  IconButton* DeleteButton() const { return delete_; }
  IconButton* SaveButton() const { return save_; }
  HyperLink* HomeLink() const { return home_link_; }
  HyperLink* MailLink() const { return mail_link_; }
  QTreeView* Tree() const { return tree_; }
  QSplitter* Splitter() const { return splitter_; }
  QListView* List() const { return list_; }
  QMenuBar* MenuBar() const { return menu_bar_; }
  QWidget* Client() const { return client_; }
  int MenuId() const { return menu_id_; }
  // The import command and drops; null before Initialise.
  MainWindowImport* Importer() const { return import_commands_; }
  MainWindowExport* Exporter() const { return export_commands_; }
  // New folder, Rename and Delete.
  EntryCommands* Commands() const { return entry_commands_; }
  // Copy, paste, Open and the drag out of the list; null before Initialise.
  MainWindowHandOut* HandOut() const { return hand_out_; }

 public slots:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void LayoutClient(int width, int height);
  void AttachMenu(int language_type);
  void ConnectActions();
  void ShowPopup(int position, const QPoint& global_pos);
  void ShowWindowMenu(const QPoint& global_pos);
  // Builds the mirror under the wait window; the views follow.
  void BuildStoreView();
  // The list shows the browser's open folder (its selection cleared) and
  // the tree's current row is that folder; follow also expands the tree
  // down to it.
  void ShowLocation(bool follow);
  // The tree's row of the open folder.
  QModelIndex LocationInTree() const;
  void EndDuties();

  StoreEngine* engine_;
  DiskLibrary* disks_;
  SelectedDisk disk_;
  std::unique_ptr<StoreBrowser> browser_;
  LanguageResources lang_;
  MainWindowActions* actions_ = nullptr;
  StoreModel* model_ = nullptr;
  FolderTreeModel* tree_model_ = nullptr;
  EntryListModel* entries_ = nullptr;
  FileViews* views_ = nullptr;
  FindDialog* find_ = nullptr;

  QMenuBar* menu_bar_ = nullptr;
  QWidget* client_ = nullptr;
  IconButton* back_ = nullptr;
  IconButton* export_ = nullptr;
  IconButton* new_folder_ = nullptr;
  IconButton* import_ = nullptr;
  IconButton* delete_ = nullptr;
  IconButton* save_ = nullptr;
  HyperLink* home_link_ = nullptr;
  HyperLink* mail_link_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTreeView* tree_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* status_bar_ = nullptr;
  std::array<QLabel*, 5> panes_{};

  QString config_path_;
  int menu_id_ = 0;
  bool initialised_ = false;
  bool writable_ = false;
  bool ended_ = false;
  MainWindowImport* import_commands_ = nullptr;
  MainWindowExport* export_commands_ = nullptr;
  EntryCommands* entry_commands_ = nullptr;
  MainWindowHandOut* hand_out_ = nullptr;
  QString read_only_reason_;
  bool store_checked_ = false;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
};

// Whether the desktop has a notification area: -1 asks the desktop (the
// default), 0 or 1 stands for its answer in tests.
void SetTrayAvailableForTesting(int available);

// Loads the window's language record again and sets the texts of its
// buttons, links and caption.
void ApplyMainWindowTexts(MainWindow* window);

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_MAIN_WINDOW_H_
