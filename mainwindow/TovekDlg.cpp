#include "mainwindow/TovekDlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mainwindow/ExportCommands.h"
#include "mainwindow/ImportCommands.h"
#include "widgets/CreateDirectory.h"
#include "widgets/LocalFolderListing.h"
#include "widgets/SizeText.h"
#include "platform/Device.h"
#include "widgets/AboutDlg.h"
#include "widgets/AppContext.h"
#include "widgets/BusyIndicator.h"
#include "widgets/HyperLink.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ProgramResources.h"
#include "widgets/ShellIcons.h"
#include "device/DiskLibrary.h"
#include "store/StoreEngine.h"
#include "transfers/FileSave.h"
#include "transfers/LocalVolumes.h"
#include "transfers/SaveWithIndicator.h"

using tovek::EntryNode;
using tovek::StoreBrowser;
namespace cmd = tovek::cmd;

namespace {

// The window's template is laid out in dialog units; these scale them to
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
  CreateControls();
  // Enter is swallowed for every control of this window before the
  // control or the dialog sees it.
  qApp->installEventFilter(this);
}

CTovekDlg::~CTovekDlg() {
  qApp->removeEventFilter(this);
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
    const int id = spec.id;
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    *spec.button = button;
  }
  back_->setEnabled(false);
  delete_->setVisible(false);
  // The template's Save button: never shown, no command bound.
  save_ = new CButtonST(client_);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setGeometry(X(407), kButtonTop + 30, X(49), kButtonHeight);
  save_->setAutoDefault(false);
  save_->setVisible(false);

  home_link_ = new CHyperLink(client_);
  home_link_->setObjectName(QStringLiteral("homeLink"));
  home_link_->SetURL(QString::fromLatin1(kHomePageUrl));
  home_link_->setGeometry(X(347), kButtonTop + 12, X(47), 18);
  mail_link_ = new CHyperLink(client_);
  mail_link_->setObjectName(QStringLiteral("mailLink"));
  mail_link_->SetURL(QString::fromLatin1(kHelpMailUrl));
  mail_link_->setGeometry(X(396), kButtonTop + 12, X(58), 18);

  tree_ = new QTreeWidget(client_);
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { OnTreeDoubleClick(item); });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    activateWindow();
    ShowPopup(1, tree_->viewport()->mapToGlobal(pos));
  });

  list_ = new QListWidget(client_);
  list_->setObjectName(QStringLiteral("fileList"));
  list_->setViewMode(QListView::IconMode);
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setIconSize(QSize(32, 32));
  list_->setGridSize(QSize(96, 72));
  list_->setWordWrap(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { OnListClick(); });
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
    pane->setObjectName(QStringLiteral("pane%1").arg(i));
    panes_[static_cast<std::size_t>(i)] = pane;
  }

  resize(kInitialWidth, kInitialHeight + menu_bar_->sizeHint().height());
  LayoutClient(kInitialWidth, kInitialHeight);
}

void CTovekDlg::LayoutClient(int width, int height) {
  const int view_bottom = height - kStatusHeight;
  const int tree_x = X(2), tree_width = X(134), list_x = X(137);
  tree_->setGeometry(tree_x, kViewTop, tree_width, qMax(0, view_bottom - kViewTop));
  list_->setGeometry(list_x, kViewTop, qMax(0, width - 3 - list_x),
                     qMax(0, view_bottom - kViewTop));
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
  if (disks_ == nullptr || disks_->NvInitInSideLog(static_cast<char16_t>(letter.unicode())) != 0) {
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
  AttachMenu(lang_.Type());
  EnableCommands();
  return 1;
}

int CTovekDlg::Run() {
  if (Initialise() != 1) return result();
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
  // Stands in for the maker's service: the commands that change the store
  // are offered only when the disk itself opens for writing.
  writable_ = false;
  if (engine_ != nullptr && engine_->IsOpen()) {
    std::unique_ptr<tovek::Device> device;
    writable_ = engine_->env()->Open(engine_->DevicePath(), tovek::OpenMode::kReadWrite,
                                     &device) == 0;
  }
  if (!writable_) {
    import_->setVisible(false);
    new_folder_->setVisible(false);
  }
  delete_->setVisible(false);
}

void CTovekDlg::AttachMenu(int language_type) {
  menu_id_ = language_type == 1 ? kMainMenuChinese
             : language_type == 2 ? kMainMenuEnglish
                                  : 0;
  menu_bar_->clear();
  if (menu_id_ == 0) {
    menu_bar_->setVisible(false);
    return;
  }
  FillMenuBar(menu_bar_, menu_id_);
  for (QAction* top : menu_bar_->actions()) {
    if (top->menu() == nullptr) continue;
    for (QAction* action : top->menu()->actions()) {
      const int id = action->data().toInt();
      connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
  }
  menu_bar_->setVisible(true);
  EnableCommands();
}

void CTovekDlg::EnableCommands() {
  export_->setEnabled(handlers_.contains(cmd::kExport));
  import_->setEnabled(handlers_.contains(cmd::kImport));
  delete_->setEnabled(handlers_.contains(cmd::kDelete));
  for (QAction* top : menu_bar_->actions()) {
    if (top->menu() == nullptr) continue;
    for (QAction* action : top->menu()->actions()) {
      const int id = action->data().toInt();
      if (id == cmd::kExport || id == cmd::kWholeExport) action->setEnabled(handlers_.contains(id));
    }
  }
}

void CTovekDlg::SetCommandHandler(int command, std::function<void()> handler) {
  handlers_.insert(command, std::move(handler));
  EnableCommands();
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
  back_->setEnabled(false);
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
  switch (command) {
    case cmd::kBack:
      OnBack();
      return;
    case cmd::kNewFolder:
      OnNewFolder();
      return;
    case cmd::kRefresh:
      OnRefresh();
      return;
    case cmd::kAbout:
    case cmd::kSysAbout:
      CAboutDlg::ShowModal(this);
      return;
    case cmd::kChinese:
    case cmd::kEnglish:
      OnLanguage(command);
      return;
    default:
      break;
  }
  auto it = handlers_.constFind(command);
  if (it != handlers_.constEnd() && *it) (*it)();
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
  back_->setEnabled(selected != root_item_);
  FillFileList(LocalFolder());
  UpdateStatusBar(nullptr);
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

void CTovekDlg::OnListClick() {
  const QString name = SelectedName(list_);
  if (name.isEmpty()) return;
  if (EntryNode* node = browser_->ChildNode(name)) UpdateStatusBar(node);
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
  back_->setEnabled(true);
  UpdateStatusBar(nullptr);
  // The tree follows.  When it has no item of that name (the mirror
  // changed under it), the item is made, so CurrentItem always belongs to
  // the folder the list shows and Back and New folder stay sound.
  QTreeWidgetItem* child = nullptr;
  for (int i = 0; current_item_ != nullptr && i < current_item_->childCount(); ++i) {
    if (current_item_->child(i)->text(0) == name) {
      child = current_item_->child(i);
      break;
    }
  }
  if (child == nullptr) {
    child = AddTreeItem(current_item_, name, LocalFolder());
    FillFolderTree(child, LocalFolder());
  }
  tree_->setCurrentItem(child);
  child->setExpanded(true);
  current_item_ = child;
}

void CTovekDlg::ExportListedFile(EntryNode* node, const QString& name) {
  if (export_commands_ != nullptr) export_commands_->ExportOne(node, name);
}

void CTovekDlg::OnBack() {
  if (!browser_->Back()) return;
  if (browser_->Location().AtRoot() || CurrentNode() == RootNode()) back_->setEnabled(false);
  if (current_item_ != nullptr && current_item_->parent() != nullptr) {
    current_item_->setExpanded(false);
    current_item_ = current_item_->parent();
    current_item_->setExpanded(true);
  }
  FillFileList(LocalFolder());
  UpdateStatusBar(nullptr);
}

void CTovekDlg::OnRefresh() { FillFileList(LocalFolder()); }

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
        return;
      }
      case StoreBrowser::NewFolder::kExists:
        ShowMessage(this, lang_, 2613, QMessageBox::Warning);
        break;
      case StoreBrowser::NewFolder::kLocalRefused:
        ShowMessage(this, lang_, 52101, QMessageBox::Information);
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

void CTovekDlg::OnShowRequest() {
  if (ended_ || !initialised_ || isVisible() || BusyIndicatorActive()) return;
  showNormal();
  raise();
  activateWindow();
}

void CTovekDlg::ShowPopup(int position, const QPoint& global_pos) {
  if (menu_id_ == 0) return;
  const QList<QAction*> tops = menu_bar_->actions();
  if (position >= tops.size() || tops[position]->menu() == nullptr) return;
  tops[position]->menu()->exec(global_pos);
}

void CTovekDlg::ShowWindowMenu(const QPoint& global_pos) {
  const QString about = ProgramString(101);
  if (about.isEmpty()) return;
  QMenu menu(this);
  QAction* action = menu.addAction(about);
  connect(action, &QAction::triggered, this, [this] { OnCommand(cmd::kSysAbout); });
  menu.exec(global_pos);
}

// ---- Events and the end ----

bool CTovekDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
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

void CTovekDlg::EndDuties() {
  hide();
  // Only a disk that could be written can hold changes; a read-only one
  // would only report a failed save.
  if (writable_ && engine_ != nullptr && engine_->IsOpen()) {
    if (SaveWithIndicator(engine_, lang_.Text(32801)) != tovek::kDone) {
      ShowMessage(this, lang_, 61004, QMessageBox::Critical);
    }
  }
  if (disks_ != nullptr) disks_->CloseInsideFileLog();
  browser_->WipeMirror();
}

void ApplyMainWindowTexts(CTovekDlg* dlg) {
  LanguageResources& lang = dlg->Language();
  lang.Load();
  const struct {
    QPushButton* button;
    int id;
  } buttons[] = {{dlg->BackButton(), 36401},   {dlg->ExportButton(), 33801},
                 {dlg->ImportButton(), 33901}, {dlg->DeleteButton(), 34001},
                 {dlg->NewFolderButton(), 27801}};
  for (const auto& b : buttons) {
    b.button->setText(lang.Text(b.id));
    b.button->update();
  }
  dlg->HomeLink()->SetLinkText(lang.Text(33601));
  dlg->MailLink()->SetLinkText(lang.Text(33701));
  dlg->setWindowTitle(lang.Text(34101));
  dlg->MailLink()->update();
}
