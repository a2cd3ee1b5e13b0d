#include "mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "mainwindow/DragOut.h"
#include "mainwindow/EntryCommands.h"
#include "mainwindow/EntryListModel.h"
#include "mainwindow/ExportCommands.h"
#include "mainwindow/FileViews.h"
#include "mainwindow/FindDialog.h"
#include "mainwindow/HandOutCommands.h"
#include "transfers/StagedFiles.h"
#include "mainwindow/ImportCommands.h"
#include "mainwindow/StoreModel.h"
#include "widgets/IconIds.h"
#include "widgets/PathText.h"
#include "widgets/SizeText.h"
#include "widgets/AboutDialog.h"
#include "widgets/AppContext.h"
#include "widgets/Job.h"
#include "widgets/JobRunner.h"
#include "widgets/HyperLink.h"
#include "widgets/ShippedFiles.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WaitWindow.h"
#include "widgets/ProgramEnd.h"
#include "widgets/ProgramResources.h"
#include "widgets/ShellIcons.h"
#include "device/DiskLibrary.h"
#include "store/StoreEngine.h"
#include "transfers/SaveToDialog.h"
#include "transfers/LocalVolumes.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// String numbers of the window's own texts.
constexpr int kTrayTipMax = 127;
constexpr int kIdleRetryMs = 100;
// How often an end request looks again while a dialog closes or work runs.
constexpr int kEndRetryMs = 50;

// The title; a disk opened for browsing only says so there.
void ApplyWindowTitle(MainWindow* dlg) {
  const LanguageResources& lang = dlg->Language();
  dlg->setWindowTitle(dlg->StoreWritable()
                          ? lang.Text(kTextMainWindowCaption)
                          : lang.Text(kTextBrowseOnlyTitle).arg(lang.Text(kTextMainWindowCaption)));
}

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

QString NodeName(const EntryNode* node) {
  const QString path = QString::fromStdString(node->path);
  return LastPathComponent(path);
}

}  // namespace

std::array<int, 5> StatusPaneWidths(int client_width, int label_width) {
  const double w = client_width;
  // The name pane holds "N items selected" in either language.
  return {static_cast<int>(w * 0.4), static_cast<int>(w * 0.25), static_cast<int>(w * 0.11),
          label_width, static_cast<int>(w * 0.12)};
}

MainWindow::MainWindow(StoreEngine* engine, DiskLibrary* disks, const SelectedDisk& disk,
                       QWidget* parent, const QString& mirror_base)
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

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // An editor still open is closed while the list goes; this window must
  // not hear of it, nor of the model, any more.
  list_->itemDelegate()->disconnect(this);
  list_->itemDelegate()->disconnect(entry_commands_);
  list_->disconnect(this);
  views_->Details()->itemDelegate()->disconnect(this);
  views_->Details()->itemDelegate()->disconnect(entry_commands_);
  views_->Details()->disconnect(this);
  model_->disconnect(this);
  model_->disconnect(entry_commands_);
  browser_->disconnect(this);
  if (!ended_) {
    // Never ended through done() (a test, or an aborted start): the
    // mirror still must not outlive the window.
    browser_->WipeMirror();
  }
  // Hidden while the language is still there: the details view and the
  // find window ask it for their header texts as they hide.
  if (find_ != nullptr) find_->hide();
  hide();
}

void MainWindow::CreateControls() {
  setObjectName(QStringLiteral("MainWindow"));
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
    IconButton** button;
    int id;
    int x, width, icon;
    const char* name;
  };
  const ButtonSpec buttons[] = {
      {&back_, cmd::kBack, 2, 48, kIconBack, "backButton"},
      {&export_, cmd::kExport, 58, 57, kIconExport, "exportButton"},
      {&new_folder_, cmd::kNewFolder, 124, 73, kIconNewFolder, "newFolderButton"},
      {&import_, cmd::kImport, 205, 56, kIconImport, "importButton"},
      {&delete_, cmd::kDelete, 268, 67, kIconDelete, "deleteButton"},
  };
  for (const ButtonSpec& spec : buttons) {
    auto* button = new IconButton(client_);
    button->setObjectName(QLatin1String(spec.name));
    button->setGeometry(X(spec.x), kButtonTop, X(spec.width), kButtonHeight);
    button->SetIcon(spec.icon);
    button->SetColours(kBackgroundColour, kBackgroundColour);
    button->setAutoDefault(false);
    actions_->BindButton(button, spec.id);
    *spec.button = button;
  }
  // A Save button kept in the layout for its place: never shown, no command bound.
  save_ = new IconButton(client_);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setGeometry(X(407), kButtonTop + 30, X(49), kButtonHeight);
  save_->setAutoDefault(false);
  save_->setVisible(false);

  home_link_ = new HyperLink(client_);
  home_link_->setObjectName(QStringLiteral("homeLink"));
  home_link_->SetURL(ManualUrl());
  home_link_->ReportFailuresTo(this, &lang_);
  home_link_->setGeometry(X(347), kButtonTop + 12, X(47), 18);
  mail_link_ = new HyperLink(client_);
  mail_link_->setObjectName(QStringLiteral("mailLink"));
  mail_link_->SetURL(ContactUrl());
  mail_link_->ReportFailuresTo(this, &lang_);
  mail_link_->setGeometry(X(396), kButtonTop + 12, X(58), 18);

  // The tree and the list share a splitter the user can drag; the tree
  // keeps its width when the window grows.
  splitter_ = new QSplitter(Qt::Horizontal, client_);
  splitter_->setObjectName(QStringLiteral("viewSplitter"));
  splitter_->setChildrenCollapsible(false);
  // One model of the store for both views; it follows the browser's
  // changes, and the window follows it after (connected in this order).
  model_ = new StoreModel(browser_.get(), this);
  tree_model_ = new FolderTreeModel(model_, this);
  // Both file views show the open folder through one sorting, filtering
  // model; indexes of the views are mapped to the store model's.
  entries_ = new EntryListModel(model_, &lang_, this);
  connect(browser_.get(), &StoreBrowser::MirrorRebuilt, this, [this] {
    ShowLocation(false);
    UpdateStatusBar(nullptr);
  });
  connect(browser_.get(), &StoreBrowser::FolderChanged, this, [this] {
    ShowLocation(true);
    UpdateStatusBar(nullptr);
  });
  // A new folder shows in the tree under the open folder.
  connect(browser_.get(), &StoreBrowser::FolderAdded, this,
          [this] { tree_->expand(LocationInTree()); });

  tree_ = new QTreeView(splitter_);
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setModel(tree_model_);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Opening a folder never collapses it; OnTreeDoubleClick expands it.
  tree_->setExpandsOnDoubleClick(false);
  connect(tree_, &QTreeView::doubleClicked, this,
          [this](const QModelIndex& index) { OnTreeDoubleClick(index); });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    activateWindow();
    ShowPopup(1, tree_->viewport()->mapToGlobal(pos));
  });

  list_ = new QListView(splitter_);
  list_->setObjectName(QStringLiteral("fileList"));
  list_->setModel(entries_);
  list_->setRootIndex(entries_->mapFromSource(model_->RootIndex()));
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
  list_->addAction(actions_->Action(cmd::kCopy));
  list_->addAction(actions_->Action(cmd::kPaste));
  // Names are edited only through Rename.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::OnSelectionChanged);
  connect(list_, &QListView::doubleClicked, this,
          [this](const QModelIndex&) { OnListDoubleClick(); });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    activateWindow();
    ShowPopup(0, list_->viewport()->mapToGlobal(pos));
    OnSelectionChanged();
  });
  // The details view beside the icon view, sharing its selection.
  views_ = new FileViews(entries_, list_, &lang_, this, splitter_);
  QTreeView* details = views_->Details();
  connect(details, &QTreeView::doubleClicked, this,
          [this](const QModelIndex&) { OnListDoubleClick(); });
  connect(details, &QWidget::customContextMenuRequested, this, [this, details](const QPoint& pos) {
    activateWindow();
    ShowPopup(0, details->viewport()->mapToGlobal(pos));
    OnSelectionChanged();
  });

  entry_commands_ = new EntryCommands(this, browser_.get(), &lang_, list_, model_);
  // Rename edits in whichever view is shown.
  entry_commands_->AlsoEditIn(details, [this] { return views_->Active(); });
  connect(entry_commands_, &EntryCommands::OpenFolderRemade, this, [this] { ShowLocation(true); });
  connect(entry_commands_, &EntryCommands::EntriesChanged, this, &MainWindow::OnSelectionChanged);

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

  // Tab goes from the views to the buttons and links and round again; the
  // list has the focus when the window opens.
  const QList<QWidget*> tab_chain = {tree_,   list_,   back_,      export_,   new_folder_,
                                     import_, delete_, home_link_, mail_link_};
  for (qsizetype i = 1; i < tab_chain.size(); ++i) setTabOrder(tab_chain[i - 1], tab_chain[i]);
  list_->setFocus(Qt::OtherFocusReason);

  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({X(134), X(317)});

  resize(kInitialWidth, kInitialHeight + menu_bar_->sizeHint().height());
  LayoutClient(kInitialWidth, kInitialHeight);
}

void MainWindow::LayoutClient(int width, int height) {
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
                         metrics.horizontalAdvance(lang_.Text(kTextFreeSpaceLabel))) +
                    8;
  const std::array<int, 5> widths = StatusPaneWidths(width, label);
  int x = 0;
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    panes_[i]->setGeometry(x, 0, widths[i], kStatusHeight);
    x += widths[i];
  }
}

int MainWindow::Initialise() {
  ApplyMainWindowTexts(this);
  LayoutClient(client_->width(), client_->height());
  ApplyWriteCommandPolicy();
  initialised_ = true;

  BuildStoreView();
  UpdateStatusBar(nullptr);

  const QChar letter = disk_.DriveName.isEmpty() ? QChar() : disk_.DriveName.at(0);
  // Without a library there is no log: exports must not run unlogged.
  if (disks_ == nullptr || !disks_->OpenActivityLog(static_cast<char16_t>(letter.unicode())).ok()) {
    ShowMessage(this, lang_, kTextActivityLogFailed, QMessageBox::Critical);
    done(QDialog::Accepted);
    return -1;
  }
  setWindowIcon(AppIcon(kIconProgram));
  import_commands_ =
      new MainWindowImport(this, browser_.get(), &lang_, list_, tree_, writable_, disk_.DevicePath);
  if (writable_) SetCommandHandler(cmd::kImport, [this] { import_commands_->ImportFiles(); });
  import_commands_->AcceptDropsAsList(views_->Details());
  export_commands_ = new MainWindowExport(this, browser_.get(), &lang_, list_->selectionModel());
  SetCommandHandler(cmd::kExport, [this] { export_commands_->ExportSelection(); });
  SetCommandHandler(cmd::kWholeExport, [this] { export_commands_->ExportWholeStore(); });
  SetCommandHandler(cmd::kCheckDisk, [this] { export_commands_->CheckDisk(); });
  // Handing entries to other programs: the staging folder lies beside the
  // mirror.
  hand_out_ = new MainWindowHandOut(this, browser_.get(), &lang_, list_, export_commands_,
                                    writable_ ? import_commands_ : nullptr,
                                    QFileInfo(browser_->Paths().Base()).absolutePath());
  new DragOut(list_, [this] { return static_cast<QMimeData*>(hand_out_->OfferSelection()); });
  SetCommandHandler(cmd::kCopy, [this] { hand_out_->CopySelection(); });
  if (writable_) SetCommandHandler(cmd::kPaste, [this] { hand_out_->Paste(); });
  SetCommandHandler(cmd::kOpenFile, [this] {
    if (!hand_out_->OpenSelectedFile()) OnListDoubleClick();
  });
  AttachMenu(lang_.Type());
  AddTrayIcon();
  return 1;
}

int MainWindow::Run() {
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

void MainWindow::ApplyWriteCommandPolicy() {
  // The commands that change the store are offered only when the disk
  // itself opens for writing, no other program works on it, and the store
  // is not damaged (changes on top of damage would be saved with it; leaks,
  // lost entries are harmless, and a move a cut save left half done was
  // finished by the mount).
  writable_ = false;
  if (engine_ != nullptr && engine_->IsOpen() && read_only_reason_.isEmpty() && !store_checked_) {
    const std::vector<tovek::StoreProblem> problems = engine_->CheckStore();
    for (const tovek::StoreProblem& p : problems) {
      if (!tovek::HasDamage({p})) continue;
      read_only_reason_ = QString::fromStdString(p.what);
      break;
    }
  }
  if (engine_ != nullptr && engine_->IsOpen() && read_only_reason_.isEmpty()) {
    writable_ = engine_->CheckWritable().ok();
  }
  actions_->SetWritable(writable_);
  entry_commands_->SetWritable(writable_);
  ApplyWindowTitle(this);
}

void MainWindow::AttachMenu(int language_type) {
  menu_id_ = language_type == 1 ? kMainMenuChinese : language_type == 2 ? kMainMenuEnglish : 0;
  actions_->ApplyLanguage(lang_, menu_id_);
  actions_->FillMenuBar(menu_bar_, menu_id_);
  if (menu_id_ != 0) views_->AddViewMenu(menu_bar_);
  menu_bar_->setVisible(menu_id_ != 0);
}

void MainWindow::ConnectActions() {
  using tovek::MainWindowActions;
  const struct {
    int command;
    void (MainWindow::*slot)();
  } own[] = {
      {cmd::kBack, &MainWindow::OnBack},
      {cmd::kOpen, &MainWindow::OnListDoubleClick},
      {cmd::kRefresh, &MainWindow::OnRefresh},
  };
  for (const auto& o : own) {
    connect(actions_->Action(o.command), &QAction::triggered, this, o.slot);
  }
  connect(actions_->Action(cmd::kNewFolder), &QAction::triggered, entry_commands_,
          &EntryCommands::NewFolder);
  connect(actions_->Action(cmd::kRename), &QAction::triggered, entry_commands_,
          &EntryCommands::Rename);
  actions_->SetHandler(cmd::kDelete, [this] { entry_commands_->Delete(); });
  connect(views_->FindInDiskAction(), &QAction::triggered, this, [this] { OnFindInDisk(); });
  connect(actions_->Action(cmd::kAbout), &QAction::triggered, this,
          [this] { AboutDialog::ShowModal(this); });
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

void MainWindow::SetCommandHandler(int command, std::function<void()> handler) {
  actions_->SetHandler(command, std::move(handler));
}

// ---- The store view ----

void MainWindow::BuildStoreView() {
  const QString base = browser_->Paths().GetMirrorPath(tovek::MirrorKind::kMirrorBase);
  if (tovek::LocalPathExists(base)) {
    // A refusal is told by the runner.
    tovek::RunInJob(lang_.Text(kTextBusyClearingMirror), [this] {
      browser_->WipeMirror();
    }).IgnoreError();
  }
  tovek::RunInJob(lang_.Text(kTextBusyReadingStore), [this] {
    browser_->BuildMirror();
  }).IgnoreError();
  config_path_ = browser_->Paths().GetMirrorPath(tovek::MirrorKind::kConfigFolder);
}

QModelIndex MainWindow::LocationInTree() const {
  return tree_model_->mapFromSource(model_->FolderIndex(browser_->Location().Components()));
}

void MainWindow::ShowLocation(bool follow) {
  QModelIndex folder = model_->FolderIndex(browser_->Location().Components());
  if (!folder.isValid()) folder = model_->RootIndex();
  list_->selectionModel()->clear();
  views_->SetFolder(folder);
  const QModelIndex in_tree = tree_model_->mapFromSource(folder);
  if (follow) {
    for (QModelIndex up = in_tree; up.isValid(); up = up.parent()) tree_->expand(up);
  }
  tree_->setCurrentIndex(in_tree);
  actions_->SetCanGoBack(!browser_->Location().AtRoot());
}

void MainWindow::UpdateStatusBar(const EntryNode* node) {
  panes_[0]->setText(browser_->Location().DisplayPath());
  if (node == nullptr) {
    panes_[1]->setText(lang_.Text(kTextNoSelection));
    panes_[2]->clear();  // "No selection" once, in the name pane
    panes_[3]->setText(lang_.Text(kTextFreeSpaceLabel));
    ShowFreeSpace(true);
    return;
  }
  panes_[1]->setText(NodeName(node));
  panes_[2]->setText(tovek::FormatSize(static_cast<double>(StoreBrowser::EntrySize(node))));
}

double MainWindow::ShowFreeSpace(bool write_pane) {
  const double free = browser_->FreeSpace();
  if (write_pane) panes_[4]->setText(tovek::FreeSpaceText(free));
  return free;
}

QString MainWindow::PaneText(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return {};
  return panes_[static_cast<std::size_t>(pane)]->text();
}

// ---- Commands ----

void MainWindow::OnCommand(int command) {
  // Nothing runs once the window has ended; the commands that write are
  // disabled on a store opened for browsing and export only.
  if (ended_) return;
  if (QAction* action = actions_->Action(command)) action->trigger();
}

void MainWindow::OnTreeDoubleClick(const QModelIndex& tree_index) {
  const QModelIndex selected = tree_index.isValid() ? tree_index : tree_->currentIndex();
  const QModelIndex folder = tree_model_->mapToSource(selected);
  if (!folder.isValid() || browser_->OpenFolder(model_->Components(folder)) != 1) {
    ShowMessage(this, lang_, kTextFolderWithoutNode, QMessageBox::Warning);
    return;
  }
  ShowLocation(false);
  tree_->expand(selected);
  UpdateStatusBar(nullptr);
}

void MainWindow::OnSelectionChanged() {
  if (!initialised_ || browser_->RootNode() == nullptr) return;
  const QStringList names = SelectedEntryNames(list_->selectionModel());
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
  panes_[0]->setText(browser_->Location().DisplayPath());
  panes_[1]->setText(lang_.Text(kTextSelectedCount).arg(names.size()));
  panes_[2]->setText(tovek::FormatSize(static_cast<double>(total)));
}

void MainWindow::OnListDoubleClick() {
  // The first selected entry (lowest row).
  const QString name = SelectedEntryNames(list_->selectionModel()).value(0);
  if (name.isEmpty()) return;
  const StoreBrowser::ListOpen open = browser_->OpenListEntry(name);
  switch (open.kind) {
    case StoreBrowser::EntryKind::kNoNode:
      ShowMessage(this, lang_, kTextEntryWithoutNode, QMessageBox::Warning);
      return;
    case StoreBrowser::EntryKind::kFile:
      if (export_commands_ != nullptr) export_commands_->ExportOne(open.node, name);
      return;
    case StoreBrowser::EntryKind::kFolder: break;
  }
  ShowLocation(true);
  UpdateStatusBar(nullptr);
}

void MainWindow::OnBack() {
  const QModelIndex left = LocationInTree();
  if (!browser_->Back()) return;
  // The folder left closes; the tree's current row moves up with the list.
  if (left.isValid() && left.parent().isValid()) tree_->collapse(left);
  ShowLocation(true);
  UpdateStatusBar(nullptr);
}

void MainWindow::OnRefresh() { model_->ReloadFolder(browser_->Location().LocalFolder()); }

bool MainWindow::ShowEntries(const QStringList& folder, const QStringList& names) {
  if (ended_) return false;
  if (browser_->OpenFolder(folder) != 1) {
    ShowMessage(this, lang_, kTextFolderWithoutNode, QMessageBox::Warning);
    return false;
  }
  ShowLocation(true);
  UpdateStatusBar(nullptr);
  if (!views_->Filter()->text().isEmpty()) views_->CloseFilter();
  QAbstractItemView* view = views_->Active();
  QItemSelectionModel* selection = view->selectionModel();
  const auto how = QItemSelectionModel::Select | QItemSelectionModel::Rows;
  bool all_found = true;
  bool first = true;
  for (const QString& name : names) {
    const QModelIndex row =
        entries_->mapFromSource(model_->IndexOfPath(browser_->Location().LocalPathOf(name)));
    if (!row.isValid()) {
      all_found = false;
      continue;
    }
    if (first) {
      selection->setCurrentIndex(row, how);
      view->scrollTo(row);
      first = false;
    } else {
      selection->select(row, how);
    }
  }
  showNormal();
  raise();
  activateWindow();
  view->setFocus();
  if (!all_found) ShowMessage(this, lang_, kTextEntryWithoutNode, QMessageBox::Warning);
  return all_found;
}

void MainWindow::OnFindInDisk() {
  if (ended_) return;
  if (find_ == nullptr) {
    find_ = new FindDialog(
        browser_.get(), &lang_, writable_,
        [this](const QStringList& folder, const QStringList& names) {
          return ShowEntries(folder, names);
        },
        [this](int command) { OnCommand(command); }, this);
  }
  find_->show();
  find_->raise();
  find_->activateWindow();
  find_->Field()->setFocus();
  find_->Field()->selectAll();
}

void MainWindow::OnLanguage(int command) {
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

void MainWindow::WhenIdle(std::function<void()> command) {
  if (ended_) return;
  if (tovek::Job::AnyRunning()) {
    QTimer::singleShot(kIdleRetryMs, this, [this, command = std::move(command)]() mutable {
      WhenIdle(std::move(command));
    });
    return;
  }
  command();
}

void MainWindow::RequestEnd() {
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
      modal != nullptr && modal != this && qobject_cast<WaitWindow*>(modal) == nullptr) {
    modal->reject();
    again();
    return;
  }
  // Work in progress (a transfer, a save) finishes first, and a command
  // still on its way out returns before the end duties run beside it.
  const bool command_under_way = (import_commands_ != nullptr && import_commands_->Running()) ||
                                 (export_commands_ != nullptr && export_commands_->Running());
  if (tovek::Job::AnyRunning() || command_under_way) {
    again();
    return;
  }
  done(QDialog::Rejected);
}

void MainWindow::AddTrayIcon() {
  if (tray_ != nullptr || ended_ || !TrayAvailable()) return;
  tray_ = new QSystemTrayIcon(AppIcon(kIconTray), this);
  tray_->setToolTip(lang_.Text(kTextTrayTip).left(kTrayTipMax));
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

QMenu* MainWindow::PrepareTrayMenu() {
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

void MainWindow::OnShowRequest() {
  if (ended_ || !initialised_ || isVisible() || tovek::Job::AnyRunning()) return;
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::ShowPopup(int position, const QPoint& global_pos) {
  // Without a language there is no menu, and so no context menu either.
  if (menu_id_ == 0) return;
  std::unique_ptr<QMenu> menu(position == 0 ? actions_->CreateListMenu(this)
                                            : actions_->CreateTreeMenu(this));
  menu->exec(global_pos);
}

void MainWindow::ShowWindowMenu(const QPoint& global_pos) {
  const QString about = ProgramString(101);
  if (about.isEmpty()) return;
  QMenu menu(this);
  QAction* action = menu.addAction(about);
  connect(action, &QAction::triggered, actions_->Action(cmd::kAbout), &QAction::trigger);
  menu.exec(global_pos);
}

// ---- Events and the end ----

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The in-place name editor takes Enter to end the edit.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(watched) == nullptr) return true;
    // Space in the list acts on the selection; with none it does nothing
    // (the list would select the current entry).
    if (key == Qt::Key_Space && watched == list_ && !list_->selectionModel()->hasSelection()) {
      return true;
    }
  }
  if (watched == client_) {
    if (event->type() == QEvent::Resize && initialised_) {
      LayoutClient(client_->width(), client_->height());
    } else if (event->type() == QEvent::ContextMenu) {
      ShowWindowMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape ends the window with Cancel
}

void MainWindow::done(int result) {
  if (!ended_) {
    ended_ = true;
    EndDuties();
  }
  QDialog::done(result);
}

void MainWindow::EndDuties() {
  if (tray_ != nullptr) {
    tray_->hide();
    tray_->deleteLater();
    tray_ = nullptr;
  }
  hide();
  entry_commands_->Close();
  entry_commands_->SaveChanges();
  // Each export made its lines durable already (a failure there was told).
  if (disks_ != nullptr) disks_->CloseActivityLog().IgnoreError();
  browser_->WipeMirror();
  if (hand_out_ != nullptr) hand_out_->End();
}

void SetTrayAvailableForTesting(int available) { g_tray_available_for_testing = available; }

void ApplyMainWindowTexts(MainWindow* dlg) {
  LanguageResources& lang = dlg->Language();
  lang.Load();
  dlg->Actions().ApplyLanguage(lang, 0);  // the buttons' texts
  dlg->HomeLink()->SetLinkText(lang.Text(kTextHomePageLink));
  dlg->MailLink()->SetLinkText(lang.Text(kTextMailLink));
  dlg->Views()->ApplyLanguage();
  if (dlg->Finder() != nullptr) dlg->Finder()->ApplyLanguage();
  ApplyWindowTitle(dlg);
  dlg->MailLink()->update();
}

}  // namespace tovek
