/*
 * Searches the whole store by name and lets commands work on the matches. Typing restarts a timer,
 * and when it runs out Search looks through the node tree, copies the matches into a table model
 * and updates the buttons and the count line. Changes reported by the browser repeat the last
 * search. The buttons and a double click go through RunOnSelection, which hands the folder and
 * names to the show callback and, if that agrees, the command number to the run callback. A
 * selection can be acted on only while it lies within one folder.
 */
#include "mainwindow/FindDialog.h"

#include <algorithm>
#include <vector>

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "mainwindow/EntryListModel.h"
#include "mainwindow/MainWindowActions.h"
#include "mainwindow/StoreBrowser.h"
#include "store/NameSearch.h"
#include "store/StoreFormat.h"
#include "widgets/LanguageResources.h"
#include "widgets/SizeText.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// Typing searches once the user pauses this long.
constexpr int kTypingPauseMs = 150;

// The order is that of the table's sections and of the header texts in headerData; the last value
// is the number of columns.
enum ResultColumn { kPathColumn, kSizeColumn, kKindColumn, kResultColumns };

}  // namespace

// The matches of one search as values (the node tree may be made again
// while they are shown): each one's path below the root and its size; the
// texts are made as rows are painted, so a long list costs little.
class FoundEntriesModel : public QAbstractTableModel {
 public:
  struct Row {
    QString relative;  // "Docs/plan.txt"
    int64_t size = 0;
    bool folder = false;
  };

  FoundEntriesModel(const LanguageResources* lang, QObject* parent)
      : QAbstractTableModel(parent), lang_(lang) {}

  // The reset makes the view drop its selection, so the rows selected before a repeated search are
  // not selected after it.
  void SetRows(std::vector<Row> rows, const QString& drive) {
    beginResetModel();
    rows_ = std::move(rows);
    drive_ = drive;
    endResetModel();
  }
  // Splits a path into the folder's parts and the name: "Docs/plan.txt" gives {"Docs"} and
  // "plan.txt". An entry right below the root gives an empty folder list. The row must be within
  // the table.
  FoundEntry Entry(int row) const {
    QStringList folder = rows_[static_cast<std::size_t>(row)].relative.split('/');
    const QString name = folder.takeLast();
    return {folder, name};
  }
  void LanguageChanged() { emit headerDataChanged(Qt::Horizontal, 0, kResultColumns - 1); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // The tree view asks for the children of rows too; zero keeps the table flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : kResultColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole && index.column() == kSizeColumn) {
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      // For a drive named "E:" the row of "Docs/plan.txt" reads "E:/Docs/plan.txt".
      case kPathColumn: return drive_ + '/' + row.relative;
      case kSizeColumn: return FormatSize(static_cast<double>(row.size));
      default: return EntryKindText(*lang_, Entry(index.row()).name, row.folder);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static constexpr int kTexts[kResultColumns] = {kTextFindColumnPath, kTextColumnSize,
                                                   kTextColumnKind};
    return section >= 0 && section < kResultColumns ? lang_->Text(kTexts[section]) : QString();
  }

 private:
  const LanguageResources* lang_;
  std::vector<Row> rows_;
  QString drive_;
};

FindDialog::FindDialog(StoreBrowser* browser, const LanguageResources* lang, bool writable,
                       ShowEntries show, RunCommand run, QWidget* parent)
    : QDialog(parent),
      browser_(browser),
      lang_(lang),
      show_entries_(std::move(show)),
      run_(std::move(run)) {
  setObjectName(QStringLiteral("findDialog"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(640, 420);

  field_label_ = new QLabel(this);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("findField"));
  field_->setClearButtonEnabled(true);
  field_label_->setBuddy(field_);
  found_ = new FoundEntriesModel(lang_, this);
  results_ = new QTreeView(this);
  results_->setObjectName(QStringLiteral("findResults"));
  results_->setModel(found_);
  results_->setRootIsDecorated(false);
  results_->setItemsExpandable(false);
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->setUniformRowHeights(true);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->setSelectionBehavior(QAbstractItemView::SelectRows);
  results_->header()->setSectionResizeMode(kPathColumn, QHeaderView::Stretch);
  results_->header()->setStretchLastSection(false);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("findCount"));
  // Names from the disk are shown, never read as markup.
  count_->setTextFormat(Qt::PlainText);

  auto* buttons = new QDialogButtonBox(this);
  show_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
  export_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
  delete_ = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
  close_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  show_->setObjectName(QStringLiteral("findShow"));
  export_->setObjectName(QStringLiteral("findExport"));
  delete_->setObjectName(QStringLiteral("findDelete"));
  // Without write access the button stays hidden but exists, so UpdateButtons can treat it like
  // the others.
  delete_->setVisible(writable);
  // In a dialog, Enter presses an auto-default button; with this off, Enter in the search field
  // does not set off a command or close the dialog.
  for (QPushButton* button : {show_, export_, delete_, close_}) button->setAutoDefault(false);

  auto* field_row = new QHBoxLayout;
  field_row->addWidget(field_label_);
  field_row->addWidget(field_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(field_row);
  layout->addWidget(results_, 1);
  layout->addWidget(count_);
  layout->addWidget(buttons);

  typing_ = new QTimer(this);
  typing_->setSingleShot(true);
  typing_->setInterval(kTypingPauseMs);
  // Starting a running timer begins its wait again: two letters typed 100 ms apart cause one
  // search, 150 ms after the second. The overload without arguments keeps the interval set above.
  connect(field_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
  connect(typing_, &QTimer::timeout, this, [this] { Search(field_->text()); });
  // The selection model exists since setModel above; giving the view another model would replace
  // it and leave this connection behind.
  connect(results_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FindDialog::UpdateButtons);
  // Command 0 stands for showing the entries without running anything on them.
  connect(results_, &QTreeView::doubleClicked, this, [this] { RunOnSelection(0); });
  connect(show_, &QPushButton::clicked, this, [this] { RunOnSelection(0); });
  connect(export_, &QPushButton::clicked, this, [this] { RunOnSelection(cmd::kExport); });
  connect(delete_, &QPushButton::clicked, this, [this] { RunOnSelection(cmd::kDelete); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // The list follows the store's changes.
  const auto again = [this] {
    if (!searched_.isEmpty()) Search(searched_);
  };
  // With this as the receiver, the connections end with the dialog even if the browser lives on.
  connect(browser_, &StoreBrowser::MirrorRebuilt, this, again);
  connect(browser_, &StoreBrowser::FolderChanged, this, again);
  connect(browser_, &StoreBrowser::FolderAdded, this, again);
  connect(browser_, &StoreBrowser::EntryRenamed, this, again);
  ApplyLanguage();
  UpdateButtons();
}

void FindDialog::Search(const QString& text) {
  typing_->stop();
  searched_ = text;
  std::vector<FoundEntriesModel::Row> rows;
  const EntryNode* root = browser_->RootNode();
  // Without a root node the table is emptied, so no matches of an earlier search stay behind.
  if (root != nullptr) {
    const QString mirror_root = browser_->Location().MirrorRoot();
    // Node paths are bytes in the file system's encoding, so the text is encoded the same way
    // before the search and each path is decoded for display.
    for (const EntryNode* node : FindNodesByName(*root, QFile::encodeName(text).toStdString())) {
      const QString path = QFile::decodeName(QByteArray::fromStdString(node->path));
      // Every node lies below the mirror root (the engine builds them so).
      if (!path.startsWith(mirror_root + '/')) continue;
      // Skips the root and the slash after it: with the root "/m/root", 7 characters long,
      // "/m/root/Docs/plan.txt" is cut from 8 and leaves "Docs/plan.txt".
      rows.push_back({path.mid(mirror_root.size() + 1), StoreBrowser::EntrySize(node),
                      node->kind == kKindFolder});
    }
  }
  found_->SetRows(std::move(rows), browser_->Location().DriveName());
  // Needed here because a model reset clears the selection without selectionChanged being emitted;
  // the buttons would stay enabled and the count old.
  UpdateButtons();
}

QList<FoundEntry> FindDialog::SelectedEntries() const {
  QList<FoundEntry> entries;
  QModelIndexList selected = results_->selectionModel()->selectedRows(kPathColumn);
  // The selection model gives no promise about order, so the rows are put in the order of the
  // list. Rows are selected whole, which is why asking for the path column finds each of them
  // once.
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : selected) entries.append(found_->Entry(row.row()));
  return entries;
}

// False for an empty selection as well as for one spread over several folders, and then folder is
// left untouched. "Docs/a.txt" with "Docs/b.txt" gives {"Docs"}; adding "c.txt" from the root
// makes it false.
bool FindDialog::SelectionFolder(QStringList* folder) const {
  const QList<FoundEntry> entries = SelectedEntries();
  if (entries.isEmpty()) return false;
  for (const FoundEntry& entry : entries) {
    if (entry.folder != entries.front().folder) return false;
  }
  *folder = entries.front().folder;
  return true;
}

void FindDialog::RunOnSelection(int command) {
  QStringList folder;
  // The show callback takes a single folder, so a mixed selection does nothing, also on a double
  // click, which no disabled button holds back.
  if (!SelectionFolder(&folder)) return;
  QStringList names;
  for (const FoundEntry& entry : SelectedEntries()) names << entry.name;
  // The folder and names are copies by now, so they stay valid if the callback causes the search
  // to be made again. When it answers false, the command is not run, as its entries are not the
  // ones shown.
  if (!show_entries_(folder, names)) return;
  if (command != 0) run_(command);
}

void FindDialog::UpdateButtons() {
  QStringList folder;
  const bool one_folder = SelectionFolder(&folder);
  for (QPushButton* button : {show_, export_, delete_}) button->setEnabled(one_folder);
  // SelectionFolder is false with nothing selected too; only a selection over several folders
  // replaces the count with the hint that explains the disabled buttons.
  const bool several_folders = !one_folder && results_->selectionModel()->hasSelection();
  count_->setText(several_folders ? lang_->Text(kTextFindOneFolder)
                                  : lang_->Text(kTextFindCount).arg(found_->rowCount()));
}

void FindDialog::ApplyLanguage() {
  setWindowTitle(lang_->Text(kTextFindCaption));
  field_label_->setText(lang_->Text(kTextFindLabel));
  found_->LanguageChanged();
  show_->setText(lang_->Text(kTextFindShowInFolder));
  export_->setText(lang_->Text(kTextExport));
  delete_->setText(lang_->Text(kTextDelete));
  close_->setText(lang_->Text(kTextFindClose));
  // The count line is worded there, so it follows the new language as well.
  UpdateButtons();
}

}  // namespace tovek
