#include "mainwindow/TovekDlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "mainwindow/ExportCommands.h"
#include "mainwindow/ImportCommands.h"
#include "widgets/CreateDirectory.h"
#include "widgets/FolderName.h"
#include "widgets/LocalFolderListing.h"
#include "widgets/SizeText.h"
#include "platform/Device.h"
#include "widgets/AboutDlg.h"
#include "widgets/AppContext.h"
#include "widgets/BusyIndicator.h"
#include "widgets/HyperLink.h"
#include "widgets/ShippedFiles.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/OperatorWait.h"
#include "widgets/ProgramEnd.h"
#include "widgets/ProgramResources.h"
#include "widgets/ShellIcons.h"
#include "device/DiskLibrary.h"
#include "store/StoreEngine.h"
#include "transfers/FileListDlg.h"
#include "transfers/FileSave.h"
#include "transfers/LocalVolumes.h"
#include "transfers/SaveWithIndicator.h"

using tovek::EntryNode;
using tovek::StoreBrowser;
namespace cmd = tovek::cmd;

namespace {

// String numbers of the window's own texts.
constexpr int kSelectedCountText = 61201;
constexpr int kNameTooLongText = 61204;
constexpr int kDeleteNotSavedText = 61205;
constexpr int kRenameRefusedText = 61207;
constexpr int kChangeNotSavedText = 61208;
constexpr int kTrayTipText = 30901;
constexpr int kTrayIcon = 161;
constexpr int kTrayTipMax = 127;
constexpr int kIdleRetryMs = 100;
// How often an end request looks again while a dialog closes or work runs.
constexpr int kEndRetryMs = 50;

int g_tray_available_for_testing = -1;

bool TrayAvailable() {
  if (g_tray_available_for_testing >= 0) return g_tray_available_for_testing == 1;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

// The window is laid out in dialog units; these scale them to
// pixels with room for the 32 x 32 button icons.
constexpr double kUnitX = 1.6;
constexpr int kButtonTop = 4;
constexpr int kButtonHeight = 40;
constexpr int kViewTop = kButtonTop + kButtonHeight + 4;
constexpr int kStatusHeight = 20;
constexpr int kInitialWidth = 730;
constexpr int kInitialHeight = 470;

int X(int dialog_units) { return static_cast<int>(dialog_units * kUnitX); }

// A tree icon that shows the open look while the item is selected.
QIcon TreeIcon(const ShellIcons& icons) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    icon.addPixmap(icons.normal.pixmap(size), QIcon::Normal);
    icon.addPixmap(icons.open.pixmap(size), QIcon::Selected);
  }
  return icon;
}

QString NodeName(const EntryNode* node) {
  const QString path = QString::fromStdString(node->path);
  return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

std::array<int, 5> StatusPaneWidths(int client_width, int label_width) {
  const double w = client_width;
  return {static_cast<int>(w * 0.5), static_cast<int>(w * 0.15), static_cast<int>(w * 0.11),
          label_width, static_cast<int>(w * 0.12)};
}

CTovekDlg::CTovekDlg(tovek::StoreEngine* engine, tovek::DiskLibrary* disks,
                     const SelectedDisk& disk, QWidget* parent, const QString& mirror_base)
    : QDialog(parent),
      engine_(engine != nullptr ? engine : tovek::Engine()),
      disks_(disks != nullptr ? disks : tovek::Disks()),
      disk_(disk) {
  const QString base = mirror_base.isEmpty() ? tovek::MirrorPaths::DefaultBase() : mirror_base;
  browser_ = std::make_unique<StoreBrowser>(engine_, tovek::MirrorPaths(base, disk.DevicePath),
                                            disk.DriveName);
  // A window begins with no end asked for (the program makes one).
  tovek::SetProgramEnding(false);
  actions_ = new tovek::MainWindowActions(this);
  CreateControls();
  ConnectActions();
  // Enter is swallowed for every control of this window before the
  // control or the dialog sees it.
  qApp->installEventFilter(this);
}

CTovekDlg::~CTovekDlg() {
  qApp->removeEventFilter(this);
  // An editor still open is closed while the list goes; this window must
  // not hear of it any more.
  list_->itemDelegate()->disconnect(this);
  list_->disconnect(this);
  if (!ended_) {
    // Never ended through done() (a test, or an aborted start): the
    // mirror still must not outlive the window.
    browser_->WipeMirror();
  }
}

void CTovekDlg::CreateControls() {
  setObjectName(QStringLiteral("CTovekDlg"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  menu_bar_ = new QMenuBar(this);
  outer->setMenuBar(menu_bar_);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  QPalette palette = client_->palette();
  palette.setColor(QPalette::Window, kBackgroundColour);
  client_->setPalette(palette);
  client_->setAutoFillBackground(true);
  client_->setMinimumSize(X(300), 240);
  outer->addWidget(client_);
  client_->installEventFilter(this);

  struct ButtonSpec {
    CButtonST** button;
    int id;
    int x, width, icon;
    const char* name;
  };
  const ButtonSpec buttons[] = {
      {&back_, cmd::kBack, 2, 48, 136, "backButton"},
      {&export_, cmd::kExport, 58, 57, 148, "exportButton"},
      {&new_folder_, cmd::kNewFolder, 124, 73, 152, "newFolderButton"},
      {&import_, cmd::kImport, 205, 56, 149, "importButton"},
      {&delete_, cmd::kDelete, 268, 67, 146, "deleteButton"},
  };
  for (const ButtonSpec& spec : buttons) {
    auto* button = new CButtonST(client_);
    button->setObjectName(QLatin1String(spec.name));
    button->setGeometry(X(spec.x), kButtonTop, X(spec.width), kButtonHeight);
    button->SetIcon(spec.icon);
    button->SetColours(kBackgroundColour, kBackgroundColour);
    button->setAutoDefault(false);
    actions_->BindButton(button, spec.id);
    *spec.button = button;
  }
  // A Save button kept in the layout for its place: never shown, no command bound.
  save_ = new CButtonST(client_);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setGeometry(X(407), kButtonTop + 30, X(49), kButtonHeight);
  save_->setAutoDefault(false);
  save_->setVisible(false);

  home_link_ = new CHyperLink(client_);
  home_link_->setObjectName(QStringLiteral("homeLink"));
  home_link_->SetURL(ManualUrl());
  home_link_->ReportFailuresTo(this, &lang_);
  home_link_->setGeometry(X(347), kButtonTop + 12, X(47), 18);
  mail_link_ = new CHyperLink(client_);
  mail_link_->setObjectName(QStringLiteral("mailLink"));
  mail_link_->SetURL(ContactUrl());
  mail_link_->ReportFailuresTo(this, &lang_);
  mail_link_->setGeometry(X(396), kButtonTop + 12, X(58), 18);

  // The tree and the list share a splitter the user can drag; the tree
  // keeps its width when the window grows.
  splitter_ = new QSplitter(Qt::Horizontal, client_);
  splitter_->setObjectName(QStringLiteral("viewSplitter"));
  splitter_->setChildrenCollapsible(false);
  tree_ = new QTreeWidget(splitter_);
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Opening a folder never collapses it; OnTreeDoubleClick expands it.
  tree_->setExpandsOnDoubleClick(false);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OnTreeDoubleClick(item); });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    activateWindow();
    ShowPopup(1, tree_->viewport()->mapToGlobal(pos));
  });

  list_ = new QListWidget(splitter_);
  list_->setObjectName(QStringLiteral("fileList"));
  list_->setViewMode(QListView::IconMode);
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setIconSize(QSize(32, 32));
  list_->setGridSize(QSize(96, 72));
  list_->setWordWrap(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Enter and Delete act on the list's selection while the list has focus.
  list_->addAction(actions_->Action(cmd::kOpen));
  list_->addAction(actions_->Action(cmd::kDelete));
  list_->addAction(actions_->Action(cmd::kRename));
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(list_, &QListWidget::itemChanged, this, &CTovekDlg::OnItemRenamed);
  connect(list_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    // Closed without a change (Escape, or the same text): no rename.
    if (renaming_ != nullptr) {
      QSignalBlocker quiet(list_);
      renaming_->setFlags(renaming_->flags() & ~Qt::ItemIsEditable);
      renaming_ = nullptr;
    }
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, &CTovekDlg::OnSelectionChanged);
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { OnListDoubleClick(); });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    activateWindow();
    ShowPopup(0, list_->viewport()->mapToGlobal(pos));
    OnListClick();
  });

  status_bar_ = new QWidget(client_);
  status_bar_->setObjectName(QStringLiteral("statusBar"));
  for (int i = 0; i < 5; ++i) {
    auto* pane = new QLabel(ProgramString(102 + i), status_bar_);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The panes show stored names and paths: plain text, never markup.
    pane->setTextFormat(Qt::PlainText);
    pane->setObjectName(QStringLiteral("pane%1").arg(i));
    panes_[static_cast<std::size_t>(i)] = pane;
  }

  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({X(134), X(317)});

  resize(kInitialWidth, kInitialHeight + menu_bar_->sizeHint().height());
  LayoutClient(kInitialWidth, kInitialHeight);
}

void CTovekDlg::LayoutClient(int width, int height) {
  const int view_bottom = height - kStatusHeight;
  const int views_x = X(2);
  splitter_->setGeometry(views_x, kViewTop, qMax(0, width - 3 - views_x),
                         qMax(0, view_bottom - kViewTop));
  // The links keep to the right edge.
  const int mail_x = width - 4 - X(58);
  mail_link_->move(mail_x, mail_link_->y());
  home_link_->move(mail_x - X(2) - X(47), home_link_->y());
  status_bar_->setGeometry(0, height - kStatusHeight, width, kStatusHeight);
  // The label pane is as wide as its first text needs, or as the label of
  // the loaded language when that is longer (it would be cut otherwise).
  const QFontMetrics metrics = panes_[3]->fontMetrics();
  const int label = qMax(metrics.horizontalAdvance(ProgramString(105)),
                         metrics.horizontalAdvance(lang_.Text(2612))) + 8;
  const std::array<int, 5> widths = StatusPaneWidths(width, label);
  int x = 0;
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    panes_[i]->setGeometry(x, 0, widths[i], kStatusHeight);
    x += widths[i];
  }
}

int CTovekDlg::Initialise() {
  ApplyMainWindowTexts(this);
  LayoutClient(client_->width(), client_->height());
  ApplyWriteCommandPolicy();
  initialised_ = true;

  tree_->clear();
  root_item_ = new QTreeWidgetItem(tree_, QStringList(disk_.DriveName));
  root_item_->setIcon(0, DriveIcon());
  current_item_ = root_item_;

  BuildStoreView();
  UpdateStatusBar(nullptr);

  const QChar letter = disk_.DriveName.isEmpty() ? QChar() : disk_.DriveName.at(0);
  // Without a library there is no log: exports must not run unlogged.
  if (disks_ == nullptr || !disks_->OpenActivityLog(static_cast<char16_t>(letter.unicode())).ok()) {
    ShowMessage(this, lang_, 2614, QMessageBox::Critical);
    done(QDialog::Accepted);
    return -1;
  }
  setWindowIcon(AppIcon(128));
  import_commands_ = new MainWindowImport(this);
  if (writable_) SetCommandHandler(cmd::kImport, [this] { import_commands_->ImportFiles(); });
  export_commands_ = new MainWindowExport(this);
  SetCommandHandler(cmd::kExport, [this] { export_commands_->ExportSelection(); });
  SetCommandHandler(cmd::kWholeExport, [this] { export_commands_->ExportWholeStore(); });
  SetCommandHandler(cmd::kCheckDisk, [this] { export_commands_->CheckDisk(); });
  AttachMenu(lang_.Type());
  AddTrayIcon();
  return 1;
}

int CTovekDlg::Run() {
  // An end asked for while the window was being made has ended it already.
  if (Initialise() != 1 || ended_) return result();
  // Not exec(): a dialog hidden during exec() ends it, and this window
  // hides while long work runs, for the language switch and in the
  // notification area.  Only done() ends this loop.
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  if (!ended_) loop.exec(QEventLoop::DialogExec);
  return result();
}

void CTovekDlg::ApplyWriteCommandPolicy() {
  // The commands that change the store are offered only when the disk
  // itself opens for writing, no other program works on it, and the store
  // is not damaged (changes on top of damage would be saved with it; leaks,
  // lost entries are harmless, and a move a cut save left half done was
  // finished by the mount).
  writable_ = false;
  if (engine_ != nullptr && engine_->IsOpen() && read_only_reason_.isEmpty()) {
    const std::vector<tovek::StoreProblem> problems = engine_->CheckStore();
    for (const tovek::StoreProblem& p : problems) {
      if (!tovek::HasDamage({p})) continue;
      read_only_reason_ = QString::fromStdString(p.what);
      break;
    }
  }
  if (engine_ != nullptr && engine_->IsOpen() && read_only_reason_.isEmpty()) {
    std::unique_ptr<tovek::Device> device;
    writable_ = engine_->env()->Open(engine_->DevicePath(), tovek::OpenMode::kReadWrite,
                                     &device) == 0;
  }
  actions_->SetWritable(writable_);
}

void CTovekDlg::AttachMenu(int language_type) {
  menu_id_ = language_type == 1 ? kMainMenuChinese
             : language_type == 2 ? kMainMenuEnglish
                                  : 0;
  actions_->ApplyLanguage(lang_, menu_id_);
  actions_->FillMenuBar(menu_bar_, menu_id_);
  menu_bar_->setVisible(menu_id_ != 0);
}

void CTovekDlg::ConnectActions() {
  using tovek::MainWindowActions;
  const struct {
    int command;
    void (CTovekDlg::*slot)();
  } own[] = {
      {cmd::kBack, &CTovekDlg::OnBack},
      {cmd::kOpen, &CTovekDlg::OnListDoubleClick},
      {cmd::kRefresh, &CTovekDlg::OnRefresh},
      {cmd::kNewFolder, &CTovekDlg::OnNewFolder},
      {cmd::kRename, &CTovekDlg::OnRename},
  };
  for (const auto& o : own) {
    connect(actions_->Action(o.command), &QAction::triggered, this, o.slot);
  }
  actions_->SetHandler(cmd::kDelete, [this] { OnDelete(); });
  connect(actions_->Action(cmd::kAbout), &QAction::triggered, this,
          [this] { CAboutDlg::ShowModal(this); });
  connect(actions_->Action(cmd::kChinese), &QAction::triggered, this,
          [this] { OnLanguage(cmd::kChinese); });
  connect(actions_->Action(cmd::kEnglish), &QAction::triggered, this,
          [this] { OnLanguage(cmd::kEnglish); });
  // The normal end of the window, with its end duties.  These three are
  // also the notification icon's commands, which wait for running work
  // (and Exit for the dialogs and commands under way: RequestEnd).
  connect(actions_->Action(cmd::kExit), &QAction::triggered, this, [this] { RequestEnd(); });
  connect(actions_->Action(cmd::kShowWindow), &QAction::triggered, this, [this] {
    WhenIdle([this] {
      showNormal();
      raise();
      activateWindow();
    });
  });
  connect(actions_->Action(cmd::kHideWindow), &QAction::triggered, this, [this] {
    WhenIdle([this] {
      if (tray_ != nullptr) hide();
    });
  });
  // Hiding needs an icon to come back from.
  actions_->SetAvailable(cmd::kHideWindow, false);
}

void CTovekDlg::SetCommandHandler(int command, std::function<void()> handler) {
  actions_->SetHandler(command, std::move(handler));
}

// ---- The store view ----

void CTovekDlg::BuildStoreView() {
  const QString base = browser_->Paths().GetMirrorPath(tovek::MirrorKind::kMirrorBase);
  if (tovek::LocalPathExists(base)) {
    RunWithIndicator(0, lang_.Text(27101), [this] { return browser_->WipeMirror(); });
  }
  RunWithIndicator(0, lang_.Text(27001), [this] { return browser_->BuildMirror(); });
  config_path_ = browser_->Paths().GetMirrorPath(tovek::MirrorKind::kConfigFolder);
  FillFolderTree(root_item_, LocalFolder());
  FillFileList(LocalFolder());
}

void CTovekDlg::RebuildStoreView(const QString& mirror_root) {
  Q_UNUSED(mirror_root);  // the browser knows its mirror root
  RunWithIndicator(0, lang_.Text(32901), [this] { return browser_->RebuildMirror(); });
  tree_->clear();
  root_item_ = new QTreeWidgetItem(tree_, QStringList(disk_.DriveName));
  root_item_->setIcon(0, DriveIcon());
  current_item_ = root_item_;
  FillFolderTree(root_item_, LocalFolder());
  tree_->setCurrentItem(root_item_);
  actions_->SetCanGoBack(false);
  FillFileList(LocalFolder());
}

QTreeWidgetItem* CTovekDlg::AddTreeItem(QTreeWidgetItem* parent, const QString& name,
                                        const QString& local_path) {
  auto* item = new QTreeWidgetItem(parent, QStringList(name));
  item->setIcon(0, TreeIcon(GetShellIcons(local_path)));
  return item;
}

int CTovekDlg::FillFolderTree(QTreeWidgetItem* parent, const QString& local_folder) {
  std::vector<tovek::LocalEntry> entries;
  if (tovek::ListLocalFolder(local_folder, &entries) != 1) return 255;
  for (const tovek::LocalEntry& entry : entries) {
    if (!entry.folder) continue;
    const QString path = local_folder + '/' + entry.name;
    FillFolderTree(AddTreeItem(parent, entry.name, path), path);
  }
  return 1;
}

int CTovekDlg::FillFileList(const QString& local_folder) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  list_->clear();
  std::vector<tovek::LocalEntry> entries;
  if (tovek::ListLocalFolder(local_folder, &entries) != 1) {
    QGuiApplication::restoreOverrideCursor();
    return 255;
  }
  for (const tovek::LocalEntry& entry : tovek::ListViewOrder(entries)) {
    new QListWidgetItem(GetShellIcons(local_folder + '/' + entry.name).normal, entry.name, list_);
  }
  QGuiApplication::restoreOverrideCursor();
  return 1;
}

void CTovekDlg::UpdateStatusBar(const EntryNode* node) {
  panes_[0]->setText(DisplayPath());
  if (node == nullptr) {
    panes_[1]->setText(lang_.Text(31001));
    panes_[2]->setText(lang_.Text(31001));
    panes_[3]->setText(lang_.Text(2612));
    ShowFreeSpace(true);
    return;
  }
  panes_[1]->setText(NodeName(node));
  panes_[2]->setText(tovek::FormatSize(static_cast<double>(StoreBrowser::EntrySize(node))));
}

double CTovekDlg::ShowFreeSpace(bool write_pane) {
  const double free = browser_->FreeSpace();
  if (write_pane) panes_[4]->setText(tovek::FreeSpaceText(free));
  return free;
}

QString CTovekDlg::PaneText(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return {};
  return panes_[static_cast<std::size_t>(pane)]->text();
}

QStringList CTovekDlg::ListNames() const {
  QStringList names;
  for (int i = 0; i < list_->count(); ++i) names << list_->item(i)->text();
  return names;
}

QStringList CTovekDlg::TreeItemPath(QTreeWidgetItem* item) const {
  QStringList path;
  for (QTreeWidgetItem* t = item; t != nullptr && t != root_item_; t = t->parent()) {
    path.prepend(t->text(0));
  }
  return path;
}

// ---- Commands ----

void CTovekDlg::OnCommand(int command) {
  // Nothing runs once the window has ended; the commands that write are
  // disabled on a store opened for browsing and export only.
  if (ended_) return;
  if (QAction* action = actions_->Action(command)) action->trigger();
}

void CTovekDlg::OnTreeDoubleClick(QTreeWidgetItem* item) {
  QTreeWidgetItem* selected = item != nullptr ? item : tree_->currentItem();
  const QStringList relative =
      selected == root_item_ ? QStringList() : TreeItemPath(selected);
  if (selected == nullptr || browser_->OpenFolder(relative) != 1) {
    ShowMessage(this, lang_, 31101, QMessageBox::Warning);
    return;
  }
  current_item_ = selected;
  tree_->setCurrentItem(selected);
  selected->setExpanded(true);
  actions_->SetCanGoBack(selected != root_item_);
  FillFileList(LocalFolder());
  UpdateStatusBar(nullptr);
}

void CTovekDlg::FollowLocationInTree() {
  // Walk down from the root by the location's folder names.  A folder the
  // tree has no item for (the mirror changed under it) gets one, so
  // CurrentItem always belongs to the folder the list shows and Back and
  // New folder stay sound.
  QTreeWidgetItem* item = root_item_;
  if (item == nullptr) return;
  QString path = browser_->Location().MirrorRoot();
  for (const QString& name : browser_->Location().Components()) {
    path += '/' + name;
    QTreeWidgetItem* child = nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
      if (item->child(i)->text(0) == name) {
        child = item->child(i);
        break;
      }
    }
    if (child == nullptr) {
      child = AddTreeItem(item, name, path);
      FillFolderTree(child, path);
    }
    item->setExpanded(true);
    item = child;
  }
  item->setExpanded(true);
  current_item_ = item;
  tree_->setCurrentItem(item);
}

namespace {

// The first selected entry (lowest index); empty when none is selected.
QString SelectedName(const QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) return list->item(i)->text();
  }
  return {};
}

}  // namespace

void CTovekDlg::OnListClick() { OnSelectionChanged(); }

void CTovekDlg::OnSelectionChanged() {
  if (!initialised_ || RootNode() == nullptr) return;
  QStringList names;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) names << list_->item(i)->text();
  }
  if (names.size() <= 1) {
    EntryNode* node = names.isEmpty() ? nullptr : browser_->ChildNode(names.front());
    // An entry without a node (the mirror out of step) leaves the panes.
    if (names.isEmpty() || node != nullptr) UpdateStatusBar(node);
    return;
  }
  int64_t total = 0;
  for (const QString& name : names) {
    if (const EntryNode* node = browser_->ChildNode(name)) total += StoreBrowser::EntrySize(node);
  }
  panes_[0]->setText(DisplayPath());
  panes_[1]->setText(lang_.Text(kSelectedCountText).arg(names.size()));
  panes_[2]->setText(tovek::FormatSize(static_cast<double>(total)));
}

void CTovekDlg::OnListDoubleClick() {
  const QString name = SelectedName(list_);
  if (name.isEmpty()) return;
  const StoreBrowser::ListOpen open = browser_->OpenListEntry(name);
  switch (open.kind) {
    case StoreBrowser::EntryKind::kNoNode:
      ShowMessage(this, lang_, 32201, QMessageBox::Warning);
      return;
    case StoreBrowser::EntryKind::kFile:
      ExportListedFile(open.node, name);
      return;
    case StoreBrowser::EntryKind::kFolder:
      break;
  }
  FillFileList(LocalFolder());
  actions_->SetCanGoBack(true);
  UpdateStatusBar(nullptr);
  FollowLocationInTree();
}

void CTovekDlg::ExportListedFile(EntryNode* node, const QString& name) {
  if (export_commands_ != nullptr) export_commands_->ExportOne(node, name);
}

void CTovekDlg::OnBack() {
  if (!browser_->Back()) return;
  if (browser_->Location().AtRoot() || CurrentNode() == RootNode()) {
    actions_->SetCanGoBack(false);
  }
  // The folder left closes; the tree's current item moves up with the list.
  if (current_item_ != nullptr && current_item_ != root_item_) current_item_->setExpanded(false);
  FollowLocationInTree();
  FillFileList(LocalFolder());
  UpdateStatusBar(nullptr);
}

void CTovekDlg::OnRefresh() { FillFileList(LocalFolder()); }

QStringList CTovekDlg::SelectedDisplayForms() const {
  QStringList forms;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) {
      forms << browser_->Location().DisplayFormOf(list_->item(i)->text());
    }
  }
  return forms;
}

namespace {

// The entries to delete, confirmed in the operation list dialog (one to
// ten, with its own last question); false when the user cancels.
bool ConfirmInOperationList(QWidget* owner, const QString& mirror_root, QStringList* forms) {
  CFileListDlg dialog(owner);
  dialog.SetMirrorRoot(mirror_root);
  dialog.SetOperationList(*forms);
  if (dialog.exec() != QDialog::Accepted) return false;
  *forms = dialog.OperationList();
  return true;
}

}  // namespace

void CTovekDlg::OnRename() {
  if (!writable_ || ended_ || renaming_ != nullptr) return;
  QListWidgetItem* item = list_->currentItem();
  if (item == nullptr || !item->isSelected()) {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    item = selected.isEmpty() ? nullptr : selected.front();
  }
  if (item == nullptr) return;
  renaming_ = item;
  rename_from_ = item->text();
  {
    QSignalBlocker quiet(list_);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  list_->editItem(item);
}

void CTovekDlg::OnItemRenamed(QListWidgetItem* item) {
  if (item == nullptr || item != renaming_) return;
  renaming_ = nullptr;
  const QString from = rename_from_;
  const QString to = item->text();
  auto restore = [this, item, &from] {
    QSignalBlocker quiet(list_);
    item->setText(from);
  };
  {
    QSignalBlocker quiet(list_);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  }
  if (const int warning = tovek::CheckFolderName(to); warning != 0) {
    restore();
    ShowMessage(this, lang_, warning, QMessageBox::Warning);
    return;
  }
  QString reason;
  switch (browser_->RenameEntry(from, to, &reason)) {
    case StoreBrowser::Rename::kUnchanged:
      return;
    case StoreBrowser::Rename::kNoNode:
      restore();
      ShowMessage(this, lang_, 32201, QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kExists:
      restore();
      ShowMessage(this, lang_, 2613, QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kTooLong:
      restore();
      ShowMessage(this, lang_, kNameTooLongText, QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kStoreRefused:
      restore();
      ShowMessageText(this, lang_, lang_.Text(kRenameRefusedText).arg(reason),
                      QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kRenamed:
      // The tree's item of a renamed folder takes the new name.
      for (int i = 0; current_item_ != nullptr && i < current_item_->childCount(); ++i) {
        if (current_item_->child(i)->text(0) == from) {
          current_item_->child(i)->setText(0, to);
          break;
        }
      }
      break;
    case StoreBrowser::Rename::kRebuilt:
      RefillTree();
      FillFileList(LocalFolder());
      for (QListWidgetItem* same : list_->findItems(to, Qt::MatchExactly)) {
        same->setSelected(true);
      }
      break;
  }
  OnSelectionChanged();
  if (!SaveWithIndicator(engine_, lang_.Text(32801)).ok()) {
    ShowMessage(this, lang_, kChangeNotSavedText, QMessageBox::Critical);
  }
}

void CTovekDlg::RefindOpenFolder() {
  if (browser_->OpenFolder(browser_->Location().Components()) != 1) browser_->OpenFolder({});
  FollowLocationInTree();
}

void CTovekDlg::RefillTree() {
  tree_->clear();
  root_item_ = new QTreeWidgetItem(tree_, QStringList(disk_.DriveName));
  root_item_->setIcon(0, DriveIcon());
  current_item_ = root_item_;
  FillFolderTree(root_item_, browser_->Location().MirrorRoot());
  FollowLocationInTree();
}

void CTovekDlg::OnDelete() {
  if (!writable_ || ended_) return;
  QStringList forms = SelectedDisplayForms();
  const bool go = confirm_ ? confirm_(this, &forms)
                           : ConfirmInOperationList(this, browser_->Location().MirrorRoot(), &forms);
  // A dialog closed for the program's end deletes nothing.
  if (!go || tovek::ProgramEnding()) return;

  hide();
  QStringList missing;
  const int removed = browser_->DeleteListed(forms, &missing);
  // Entries without a node are told once, not once each.
  if (!missing.isEmpty()) ShowMessage(this, lang_, 32201, QMessageBox::Warning);
  if (removed == 0) {  // nothing changed: no rebuild, no save, no "deleted"
    show();
    return;
  }
  // The views come back at the root, made again from the store.
  RebuildStoreView(browser_->Paths().GetMirrorPath(tovek::MirrorKind::kMirrorRoot));
  const tovek::Status saved = SaveWithIndicator(engine_, lang_.Text(32801));
  show();
  UpdateStatusBar(nullptr);
  if (!saved.ok()) {
    ShowMessage(this, lang_, kDeleteNotSavedText, QMessageBox::Critical);
    return;
  }
  ShowMessage(this, lang_, 40701, QMessageBox::Information);
}

void CTovekDlg::OnNewFolder() {
  CCreateDirectory dialog(this);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return;
    const QString name = dialog.Name();
    QString reason;
    EntryNode* node = nullptr;
    switch (browser_->CreateFolder(name, &reason, &node)) {
      case StoreBrowser::NewFolder::kCreated: {
        const QString path = QString::fromStdString(node->path);
        AddTreeItem(current_item_, name, path);
        current_item_->setExpanded(true);
        list_->insertItem(0, new QListWidgetItem(GetShellIcons(path).normal, name));
        // Saved at once: a program ended by logout or a pulled stick keeps it.
        SaveChanges();
        return;
      }
      case StoreBrowser::NewFolder::kExists:
        ShowMessage(this, lang_, 2613, QMessageBox::Warning);
        break;
      case StoreBrowser::NewFolder::kLocalRefused:
        ShowMessage(this, lang_, 52101, QMessageBox::Information);
        break;
      case StoreBrowser::NewFolder::kTooLong:
        ShowMessage(this, lang_, kNameTooLongText, QMessageBox::Warning);
        break;
      case StoreBrowser::NewFolder::kStoreRefused:
        ShowMessageText(this, lang_, lang_.Text(61002).arg(reason), QMessageBox::Warning);
        break;
    }
  }
}

void CTovekDlg::OnLanguage(int command) {
  const bool chinese = command == cmd::kChinese;
  WriteLanguageChoice(chinese ? "chinese" : "english");
  ApplyMainWindowTexts(this);
  AttachMenu(chinese ? 1 : 2);
  LayoutClient(client_->width(), client_->height());
  UpdateStatusBar(nullptr);
  update();
  hide();
  showNormal();
}

void CTovekDlg::WhenIdle(std::function<void()> command) {
  if (ended_) return;
  if (BusyIndicatorActive()) {
    QTimer::singleShot(kIdleRetryMs, this, [this, command = std::move(command)]() mutable {
      WhenIdle(std::move(command));
    });
    return;
  }
  command();
}

void CTovekDlg::RequestEnd() {
  if (ended_) return;
  tovek::SetProgramEnding(true);
  const auto again = [this] { QTimer::singleShot(kEndRetryMs, this, [this] { RequestEnd(); }); };
  // A menu that is open goes first; then the dialog on top, which closes
  // without its question (the program is ending) and lets the command
  // that opened it return.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    again();
    return;
  }
  // The wait window is no question: the work under it is waited for.
  if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      modal != nullptr && modal != this && qobject_cast<COperatorWait*>(modal) == nullptr) {
    modal->reject();
    again();
    return;
  }
  // Work in progress (a transfer, a save) finishes first, and a command
  // still on its way out returns before the end duties run beside it.
  const bool command_under_way = (import_commands_ != nullptr && import_commands_->Running()) ||
                                 (export_commands_ != nullptr && export_commands_->Running());
  if (BusyIndicatorActive() || command_under_way) {
    again();
    return;
  }
  done(QDialog::Rejected);
}

void CTovekDlg::AddTrayIcon() {
  if (tray_ != nullptr || ended_ || !TrayAvailable()) return;
  tray_ = new QSystemTrayIcon(AppIcon(kTrayIcon), this);
  tray_->setToolTip(lang_.Text(kTrayTipText).left(kTrayTipMax));
  tray_menu_ = new QMenu(this);
  // No context menu is handed to the icon: the menu is made at each right
  // click, in the language of that moment, and without a language there
  // is none to show (an icon's own context menu would open empty).
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::DoubleClick) WhenIdle([this] { OnShowRequest(); });
    if (why == QSystemTrayIcon::Context) {
      if (QMenu* menu = PrepareTrayMenu()) menu->popup(QCursor::pos());
    }
  });
  actions_->SetAvailable(cmd::kHideWindow, true);
  tray_->show();
}

QMenu* CTovekDlg::PrepareTrayMenu() {
  if (tray_menu_ == nullptr) tray_menu_ = new QMenu(this);
  tray_menu_->clear();
  const int type = LoadLanguageResources(&lang_);
  const int menu_id = type == 1 ? kTrayMenuChinese : type == 2 ? kTrayMenuEnglish : 0;
  std::unique_ptr<QMenu> made(actions_->CreateTrayMenu(menu_id, this));
  if (made == nullptr) return nullptr;
  tray_menu_->setTitle(made->title());
  tray_menu_->addActions(made->actions());
  const bool hidden = !isVisible();
  actions_->SetAvailable(cmd::kShowWindow, hidden || isMinimized());
  actions_->SetAvailable(cmd::kHideWindow, tray_ != nullptr && !hidden);
  return tray_menu_;
}

void CTovekDlg::OnShowRequest() {
  if (ended_ || !initialised_ || isVisible() || BusyIndicatorActive()) return;
  showNormal();
  raise();
  activateWindow();
}

void CTovekDlg::ShowPopup(int position, const QPoint& global_pos) {
  // Without a language there is no menu, and so no context menu either.
  if (menu_id_ == 0) return;
  std::unique_ptr<QMenu> menu(position == 0 ? actions_->CreateListMenu(this)
                                            : actions_->CreateTreeMenu(this));
  menu->exec(global_pos);
}

void CTovekDlg::ShowWindowMenu(const QPoint& global_pos) {
  const QString about = ProgramString(101);
  if (about.isEmpty()) return;
  QMenu menu(this);
  QAction* action = menu.addAction(about);
  connect(action, &QAction::triggered, actions_->Action(cmd::kAbout), &QAction::trigger);
  menu.exec(global_pos);
}

// ---- Events and the end ----

bool CTovekDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The in-place name editor takes Enter to end the edit.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(watched) == nullptr) return true;
  }
  if (watched == client_) {
    if (event->type() == QEvent::Resize && initialised_) {
      LayoutClient(client_->width(), client_->height());
      FillFileList(LocalFolder());
    } else if (event->type() == QEvent::ContextMenu) {
      ShowWindowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CTovekDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape ends the window with Cancel
}

void CTovekDlg::done(int result) {
  if (!ended_) {
    ended_ = true;
    EndDuties();
  }
  QDialog::done(result);
}

bool CTovekDlg::SaveChanges() {
  // Only a disk that could be written can hold changes, and only changes
  // are written: a session that only browsed leaves the disk untouched.
  if (!writable_ || engine_ == nullptr || !engine_->IsOpen() || !engine_->HasUnsavedChanges()) {
    return true;
  }
  if (SaveWithIndicator(engine_, lang_.Text(32801)).ok()) return true;
  ShowMessage(this, lang_, 61004, QMessageBox::Critical);
  return false;
}

void CTovekDlg::EndDuties() {
  if (tray_ != nullptr) {
    tray_->hide();
    tray_->deleteLater();
    tray_ = nullptr;
  }
  hide();
  SaveChanges();
  // Each export made its lines durable already (a failure there was told).
  if (disks_ != nullptr) disks_->CloseActivityLog().IgnoreError();
  browser_->WipeMirror();
}

void SetTrayAvailableForTesting(int available) { g_tray_available_for_testing = available; }

void ApplyMainWindowTexts(CTovekDlg* dlg) {
  LanguageResources& lang = dlg->Language();
  lang.Load();
  dlg->Actions().ApplyLanguage(lang, 0);  // the buttons' texts
  dlg->HomeLink()->SetLinkText(lang.Text(33601));
  dlg->MailLink()->SetLinkText(lang.Text(33701));
  dlg->setWindowTitle(lang.Text(34101));
  dlg->MailLink()->update();
}
