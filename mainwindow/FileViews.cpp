/*
 * Builds the pane with the filter bar above a stack of two views, icons and details, over one
 * proxy model and one selection model. SetFolder receives a store model index and maps it to the
 * proxy for both roots; typed filter text goes the other way, from the icon view's root back to
 * the store model's folder. A change of view or of sort order is saved at once, except while
 * RestoreChoice applies the saved one. The constructor leaves the actions without texts, so
 * ApplyLanguage has to follow it.
 */
#include "mainwindow/FileViews.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "mainwindow/EntryListModel.h"
#include "mainwindow/StoreModel.h"
#include "mainwindow/ViewChoice.h"
#include "widgets/LanguageResources.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// The menu bar's place for the View menu: after File and Disk.
constexpr int kViewMenuPlace = 2;

// Takes the icon view's selection model and actions as they are at this call: icons must already
// show entries, and an action added to it later does not reach the details view.
QTreeView* MakeDetailsView(EntryListModel* entries, QListView* icons, QWidget* parent) {
  auto* details = new QTreeView(parent);
  details->setObjectName(QStringLiteral("detailsView"));
  // Comes before the selection model and the header setup: setModel gives the view a selection
  // model of its own, which the shared one then replaces, and the name column's resize mode below
  // needs the section to exist.
  details->setModel(entries);
  // One selection for both views.
  details->setSelectionModel(icons->selectionModel());
  // With no branches and no expanding, the tree view shows the open folder as a flat list.
  details->setRootIsDecorated(false);
  details->setItemsExpandable(false);
  details->setUniformRowHeights(true);
  details->setAllColumnsShowFocus(true);
  details->setSelectionMode(QAbstractItemView::ExtendedSelection);
  details->setSelectionBehavior(QAbstractItemView::SelectRows);
  // No click or key opens the editor by itself; renaming starts by a call.
  details->setEditTriggers(QAbstractItemView::NoEditTriggers);
  details->setContextMenuPolicy(Qt::CustomContextMenu);
  details->setIconSize(QSize(16, 16));
  // The keys of the list (Enter, Delete, F2) act here too.
  details->addActions(icons->actions());
  QHeaderView* header = details->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // A third click gives the store's own order back.
  header->setSortIndicatorClearable(true);
  // Set before sorting is switched on, because setSortingEnabled sorts at once by the column the
  // indicator names; -1 keeps the store's order.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(StoreModel::kNameColumn, QHeaderView::Stretch);
  details->setSortingEnabled(true);
  return details;
}

}  // namespace

void FilterField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    // The field does not clear itself here; the signal leads to CloseFilter, which clears and
    // hides it.
    emit CloseRequested();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

FileViews::FileViews(EntryListModel* entries, QListView* icons, const LanguageResources* lang,
                     QWidget* window, QWidget* parent)
    : QWidget(parent), entries_(entries), lang_(lang), icons_(icons) {
  setObjectName(QStringLiteral("fileViews"));
  // The icon view selects whole rows, so a selection made there shows in
  // every column of the details view.
  icons_->setSelectionBehavior(QAbstractItemView::SelectRows);

  filter_bar_ = new QWidget(this);
  filter_bar_->setObjectName(QStringLiteral("filterBar"));
  filter_ = new FilterField(filter_bar_);
  filter_->setObjectName(QStringLiteral("filterField"));
  filter_->setClearButtonEnabled(true);
  filter_close_ = new QToolButton(filter_bar_);
  filter_close_->setObjectName(QStringLiteral("filterClose"));
  filter_close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  filter_close_->setAutoRaise(true);
  auto* bar_layout = new QHBoxLayout(filter_bar_);
  bar_layout->setContentsMargins(0, 0, 0, 2);
  bar_layout->addWidget(filter_);
  bar_layout->addWidget(filter_close_);
  filter_bar_->hide();
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The view's root is an index of the proxy, while SetNameFilter expects one of the store
    // model.
    const QModelIndex folder = entries_->mapToSource(icons_->rootIndex());
    entries_->SetNameFilter(folder, text);
  });
  connect(filter_, &FilterField::CloseRequested, this, &FileViews::CloseFilter);
  connect(filter_close_, &QToolButton::clicked, this, &FileViews::CloseFilter);

  stack_ = new QStackedWidget(this);
  stack_->addWidget(icons_);
  details_ = MakeDetailsView(entries_, icons_, stack_);
  stack_->addWidget(details_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filter_bar_);
  layout->addWidget(stack_);

  // An action group is exclusive by default, so checking one of the two view actions unchecks the
  // other.
  auto* views = new QActionGroup(this);
  show_icons_ = new QAction(this);
  show_icons_->setObjectName(QStringLiteral("actionShowIcons"));
  show_icons_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  show_details_ = new QAction(this);
  show_details_->setObjectName(QStringLiteral("actionShowDetails"));
  show_details_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
  for (QAction* action : {show_icons_, show_details_}) {
    action->setCheckable(true);
    views->addAction(action);
  }
  // Connected to triggered, which setChecked does not emit, so the check mark ShowDetails sets
  // does not call it again.
  connect(show_icons_, &QAction::triggered, this, [this] { ShowDetails(false); });
  connect(show_details_, &QAction::triggered, this, [this] { ShowDetails(true); });
  open_filter_ = new QAction(this);
  open_filter_->setObjectName(QStringLiteral("actionFilter"));
  open_filter_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(open_filter_, &QAction::triggered, this, &FileViews::OpenFilter);
  find_in_disk_ = new QAction(this);
  find_in_disk_->setObjectName(QStringLiteral("actionFindInDisk"));
  find_in_disk_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  // Window-wide keys, menu bar or not.
  window->addActions({show_icons_, show_details_, open_filter_, find_in_disk_});

  // The signal comes from header clicks and from RestoreChoice alike; restoring_ tells them apart.
  // RestoreChoice runs last because it needs the stack, both views and the actions.
  connect(details_->header(), &QHeaderView::sortIndicatorChanged, this,
          [this] { RememberChoice(); });
  RestoreChoice();
}

QAbstractItemView* FileViews::Active() const {
  return ShowingDetails() ? static_cast<QAbstractItemView*>(details_) : icons_;
}

bool FileViews::ShowingDetails() const { return stack_->currentWidget() == details_; }

void FileViews::ShowDetails(bool details) {
  QAbstractItemView* before = Active();
  // Read before the page changes, since hiding the old view takes the focus away from it.
  const bool had_focus = before->hasFocus();
  QAbstractItemView* after = details ? static_cast<QAbstractItemView*>(details_) : icons_;
  stack_->setCurrentWidget(after);
  (details ? show_details_ : show_icons_)->setChecked(true);
  // The selection and the current row are shared: only the focus moves.
  if (after != before && had_focus) after->setFocus();
  RememberChoice();
}

void FileViews::SetFolder(const QModelIndex& source_folder) {
  // The filter moves to the new folder before the folder is mapped. If the old folder was filtered
  // by "plan" and its subfolder "Docs" is opened from elsewhere, "Docs" is still filtered out
  // until then; mapFromSource would give an invalid index and the views would show the top level.
  entries_->SetNameFilter(source_folder, filter_->text());
  const QModelIndex root = entries_->mapFromSource(source_folder);
  icons_->setRootIndex(root);
  details_->setRootIndex(root);
}

void FileViews::OpenFilter() {
  filter_bar_->show();
  filter_->setFocus();
  // The old text is selected, so typing replaces it.
  filter_->selectAll();
}

void FileViews::CloseFilter() {
  // Clearing emits textChanged, whose handler in the constructor brings the hidden rows back.
  filter_->clear();
  filter_bar_->hide();
  Active()->setFocus();
}

// The View menu's title is not set here; AddViewMenu makes the menu anew with it.
void FileViews::ApplyLanguage() {
  show_icons_->setText(lang_->Text(kTextViewIcons));
  show_details_->setText(lang_->Text(kTextViewDetails));
  open_filter_->setText(lang_->Text(kTextFindInFolder));
  find_in_disk_->setText(lang_->Text(kTextFindInDisk));
  filter_->setPlaceholderText(lang_->Text(kTextFilterPlaceholder));
  filter_close_->setToolTip(lang_->Text(kTextFilterCloseTip));
  entries_->LanguageChanged();
}

void FileViews::AddViewMenu(QMenuBar* bar) {
  // Deleting the old menu also takes its entry off the bar, so the place is counted without it.
  // The pointer is null if the bar already deleted the menu, and the actions survive because this
  // widget owns them.
  delete view_menu_;
  auto* menu = new QMenu(lang_->Text(kTextViewMenu), bar);
  view_menu_ = menu;
  menu->setObjectName(QStringLiteral("viewMenu"));
  menu->addActions({show_icons_, show_details_});
  menu->addSeparator();
  menu->addActions({open_filter_, find_in_disk_});
  // With fewer than three entries on the bar, value gives null and the menu is added at the end.
  bar->insertMenu(bar->actions().value(kViewMenuPlace), menu);
}

void FileViews::RestoreChoice() {
  restoring_ = true;
  const ViewChoice choice = ReadViewChoice();
  // This emits sortIndicatorChanged, which sorts the rows but also calls RememberChoice. Without
  // restoring_ the order would be saved together with the icon view, as the saved view is applied
  // only on the next line.
  details_->header()->setSortIndicator(choice.sort_column, choice.sort_order);
  ShowDetails(choice.details);
  restoring_ = false;
}

void FileViews::RememberChoice() const {
  if (restoring_) return;
  const QHeaderView* header = details_->header();
  // An unsorted list is saved as section -1.
  WriteViewChoice({ShowingDetails(), header->sortIndicatorSection(), header->sortIndicatorOrder()});
}

}  // namespace tovek
