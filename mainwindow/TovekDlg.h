// The main window: the private store as a folder tree beside the contents
// of one folder, with the command buttons above and the status bar below.
// Both views list the local mirror; what the views show and where the user
// is comes from StoreBrowser, so this class only turns its answers into
// widgets and messages.
#ifndef TOVEK_MAINWINDOW_TOVEK_DLG_H_
#define TOVEK_MAINWINDOW_TOVEK_DLG_H_

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

#include "mainwindow/StoreBrowser.h"
#include "widgets/LanguageResources.h"

class CButtonST;
class CHyperLink;
class MainWindowExport;
class MainWindowImport;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tovek {
class DiskLibrary;
class StoreEngine;
}  // namespace tovek

// What start-up hands to the main window: the chosen disk.
struct SelectedDisk {
  QString DevicePath;  // block device or image file
  QString DriveName;   // drive letter and colon, e.g. "H:"
};

// Control and command numbers of the main window.
namespace tovek::cmd {
inline constexpr int kBack = 1001;
inline constexpr int kNewFolder = 1002;
inline constexpr int kRefresh = 32787;
inline constexpr int kExport = 32788;
inline constexpr int kImport = 32789;
inline constexpr int kDelete = 32790;
inline constexpr int kWholeExport = 32791;
inline constexpr int kAbout = 32795;
inline constexpr int kChinese = 32815;
inline constexpr int kEnglish = 32816;
inline constexpr int kSysAbout = 16;
}  // namespace tovek::cmd

inline const QColor kBackgroundColour(216, 228, 248);

// Pane widths of the status bar for a client width: 0.5, 0.15, 0.11, the
// label's own width, 0.12 of the width, each cut to whole pixels.
std::array<int, 5> StatusPaneWidths(int client_width, int label_width);

class CTovekDlg : public QDialog {
  Q_OBJECT

 public:
  // engine and disks must outlive the window (null: the process-wide ones).
  // mirror_base: where the mirror lives; empty for MirrorPaths::DefaultBase.
  CTovekDlg(tovek::StoreEngine* engine, tovek::DiskLibrary* disks, const SelectedDisk& disk,
            QWidget* parent = nullptr, const QString& mirror_base = QString());
  ~CTovekDlg() override;

  // Sets texts and commands, builds the mirror and the views and starts
  // the activity log.  1 ready; -1 when the log refused to start (message
  // 2614 shown, the window has ended with the OK result).
  int Initialise();
  // Initialise, then show the window and wait until it ends (done()).
  // Hiding the window does not end it.  The window's result.
  int Run();

  // ---- The store view ----
  int FillFolderTree(QTreeWidgetItem* parent, const QString& local_folder);
  int FillFileList(const QString& local_folder);
  void BuildStoreView();
  void RebuildStoreView(const QString& mirror_root);
  void UpdateStatusBar(const tovek::EntryNode* node);
  double ShowFreeSpace(bool write_pane);
  void ApplyWriteCommandPolicy();

  // ---- Commands (what the controls and menus call) ----
  void OnCommand(int command);
  void OnTreeDoubleClick(QTreeWidgetItem* item);
  void OnListClick();
  void OnListDoubleClick();
  void OnBack();
  void OnRefresh();
  void OnNewFolder();
  void OnLanguage(int command);
  // The notification icon's double click (and a second start of the
  // program): brings a hidden window back; a shown one stays as it is.
  void OnShowRequest();
  // Later commands (export, import, delete, whole-disk export) plug in
  // here; their buttons and menu items stay disabled until they do.
  void SetCommandHandler(int command, std::function<void()> handler);

  // ---- State for the commands of other windows and for tests ----
  tovek::StoreBrowser& Browser() { return *browser_; }
  const tovek::StoreBrowser& Browser() const { return *browser_; }
  QString LocalFolder() const { return browser_->Location().LocalFolder(); }
  QString DisplayPath() const { return browser_->Location().DisplayPath(); }
  tovek::EntryNode* CurrentNode() const { return browser_->CurrentNode(); }
  tovek::EntryNode* RootNode() const { return browser_->RootNode(); }
  QTreeWidgetItem* RootItem() const { return root_item_; }
  QTreeWidgetItem* CurrentItem() const { return current_item_; }
  const SelectedDisk& Disk() const { return disk_; }
  LanguageResources& Language() { return lang_; }
  bool StoreWritable() const { return writable_; }
  // The tree item's path below RootItem ("A/B/C"), as folder names.
  QStringList TreeItemPath(QTreeWidgetItem* item) const;
  // The list's entry names in view order.
  QStringList ListNames() const;
  QString PaneText(int pane) const;

  CButtonST* BackButton() const { return back_; }
  CButtonST* ExportButton() const { return export_; }
  CButtonST* NewFolderButton() const { return new_folder_; }
  CButtonST* ImportButton() const { return import_; }
  CButtonST* DeleteButton() const { return delete_; }
  CButtonST* SaveButton() const { return save_; }
  CHyperLink* HomeLink() const { return home_link_; }
  CHyperLink* MailLink() const { return mail_link_; }
  QTreeWidget* Tree() const { return tree_; }
  QListWidget* List() const { return list_; }
  QMenuBar* MenuBar() const { return menu_bar_; }
  QWidget* Client() const { return client_; }
  int MenuId() const { return menu_id_; }
  // The import command and drops; null before Initialise.
  MainWindowImport* Importer() const { return import_commands_; }
  MainWindowExport* Exporter() const { return export_commands_; }

 public slots:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void LayoutClient(int width, int height);
  void AttachMenu(int language_type);
  void ShowPopup(int position, const QPoint& global_pos);
  void ShowWindowMenu(const QPoint& global_pos);
  void EnableCommands();
  void ExportListedFile(tovek::EntryNode* node, const QString& name);
  QTreeWidgetItem* AddTreeItem(QTreeWidgetItem* parent, const QString& name,
                               const QString& local_path);
  void EndDuties();

  tovek::StoreEngine* engine_;
  tovek::DiskLibrary* disks_;
  SelectedDisk disk_;
  std::unique_ptr<tovek::StoreBrowser> browser_;
  LanguageResources lang_;

  QMenuBar* menu_bar_ = nullptr;
  QWidget* client_ = nullptr;
  CButtonST* back_ = nullptr;
  CButtonST* export_ = nullptr;
  CButtonST* new_folder_ = nullptr;
  CButtonST* import_ = nullptr;
  CButtonST* delete_ = nullptr;
  CButtonST* save_ = nullptr;
  CHyperLink* home_link_ = nullptr;
  CHyperLink* mail_link_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  QWidget* status_bar_ = nullptr;
  std::array<QLabel*, 5> panes_{};

  QTreeWidgetItem* root_item_ = nullptr;
  QTreeWidgetItem* current_item_ = nullptr;
  QString config_path_;
  int menu_id_ = 0;
  bool initialised_ = false;
  bool writable_ = false;
  bool ended_ = false;
  QHash<int, std::function<void()>> handlers_;
  MainWindowImport* import_commands_ = nullptr;
  MainWindowExport* export_commands_ = nullptr;
};

// Loads the window's language record again and sets the texts of its
// buttons, links and caption.
void ApplyMainWindowTexts(CTovekDlg* dlg);

#endif  // TOVEK_MAINWINDOW_TOVEK_DLG_H_
