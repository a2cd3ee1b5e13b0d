#include "mainwindow/FindDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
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

enum ResultColumn { kPathColumn, kSizeColumn, kKindColumn, kResultColumns };
constexpr int kFolderRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

}  // namespace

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
  results_ = new QTreeWidget(this);
  results_->setObjectName(QStringLiteral("findResults"));
  results_->setColumnCount(kResultColumns);
  results_->setRootIsDecorated(false);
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
  delete_->setVisible(writable);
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
  connect(field_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
  connect(typing_, &QTimer::timeout, this, [this] { Search(field_->text()); });
  connect(results_, &QTreeWidget::itemSelectionChanged, this, &FindDialog::UpdateButtons);
  connect(results_, &QTreeWidget::itemDoubleClicked, this, [this] { RunOnSelection(0); });
  connect(show_, &QPushButton::clicked, this, [this] { RunOnSelection(0); });
  connect(export_, &QPushButton::clicked, this, [this] { RunOnSelection(cmd::kExport); });
  connect(delete_, &QPushButton::clicked, this, [this] { RunOnSelection(cmd::kDelete); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // The list follows the store's changes.
  const auto again = [this] {
    if (!searched_.isEmpty()) Search(searched_);
  };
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
  results_->clear();
  QList<QTreeWidgetItem*> items;
  const EntryNode* root = browser_->RootNode();
  if (root != nullptr) {
    const QString mirror_root = browser_->Location().MirrorRoot();
    const QString drive = browser_->Location().DriveName();
    for (const EntryNode* node : FindNodesByName(*root, QFile::encodeName(text).toStdString())) {
      const QString path = QFile::decodeName(QByteArray::fromStdString(node->path));
      // Every node lies below the mirror root (the engine builds them so).
      if (!path.startsWith(mirror_root + '/')) continue;
      const QString relative = path.mid(mirror_root.size() + 1);
      QStringList folder = relative.split('/');
      const QString name = folder.takeLast();
      const bool is_folder = node->kind == kKindFolder;
      auto* item = new QTreeWidgetItem;
      item->setText(kPathColumn, drive + '/' + relative);
      item->setText(kSizeColumn,
                    FormatSize(static_cast<double>(StoreBrowser::EntrySize(node))));
      item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
      item->setText(kKindColumn, EntryKindText(*lang_, name, is_folder));
      item->setData(kPathColumn, kFolderRole, folder);
      item->setData(kPathColumn, kNameRole, name);
      items << item;
    }
  }
  results_->addTopLevelItems(items);
  UpdateButtons();
}

QList<FoundEntry> FindDialog::SelectedEntries() const {
  QList<FoundEntry> entries;
  for (int row = 0; row < results_->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = results_->topLevelItem(row);
    if (!item->isSelected()) continue;
    entries.append({item->data(kPathColumn, kFolderRole).toStringList(),
                    item->data(kPathColumn, kNameRole).toString()});
  }
  return entries;
}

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
  if (!SelectionFolder(&folder)) return;
  QStringList names;
  for (const FoundEntry& entry : SelectedEntries()) names << entry.name;
  if (!show_entries_(folder, names)) return;
  if (command != 0) run_(command);
}

void FindDialog::UpdateButtons() {
  QStringList folder;
  const bool one_folder = SelectionFolder(&folder);
  for (QPushButton* button : {show_, export_, delete_}) button->setEnabled(one_folder);
  const bool several_folders = !one_folder && !results_->selectedItems().isEmpty();
  count_->setText(several_folders ? lang_->Text(kTextFindOneFolder)
                                  : lang_->Text(kTextFindCount).arg(results_->topLevelItemCount()));
}

void FindDialog::ApplyLanguage() {
  setWindowTitle(lang_->Text(kTextFindCaption));
  field_label_->setText(lang_->Text(kTextFindLabel));
  results_->setHeaderLabels({lang_->Text(kTextFindColumnPath), lang_->Text(kTextColumnSize),
                             lang_->Text(kTextColumnKind)});
  show_->setText(lang_->Text(kTextFindShowInFolder));
  export_->setText(lang_->Text(kTextExport));
  delete_->setText(lang_->Text(kTextDelete));
  close_->setText(lang_->Text(kTextFindClose));
  UpdateButtons();
}

}  // namespace tovek
