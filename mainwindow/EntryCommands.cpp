#include "mainwindow/EntryCommands.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>

#include <algorithm>

#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreModel.h"
#include "store/StoreEngine.h"
#include "transfers/OperationListDialog.h"
#include "transfers/SaveWithIndicator.h"
#include "widgets/FolderName.h"
#include "widgets/FolderNameDialog.h"
#include "widgets/JobRunner.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ProgramEnd.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// The entries to delete, confirmed in the operation list dialog (one to
// ten, with its own last question); false when the user cancels.
bool ConfirmInOperationList(QWidget* owner, const QString& mirror_root, QStringList* forms) {
  OperationListDialog dialog(owner, OperationListDialog::Purpose::kDelete);
  dialog.SetMirrorRoot(mirror_root);
  dialog.SetOperationList(*forms);
  if (dialog.exec() != QDialog::Accepted) return false;
  *forms = dialog.OperationList();
  return true;
}

}  // namespace

EntryCommands::EntryCommands(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                             QAbstractItemView* list, StoreModel* model)
    : QObject(window), window_(window), browser_(browser), lang_(lang), list_(list) {
  // The end of an in-place edit of a list entry's name.
  connect(model, &StoreModel::RenameRequested, this,
          [this](const QModelIndex& index, const QString& name) {
            OnRenameRequested(StoreModel::Name(index), name);
          });
  connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this] { renaming_ = false; });
}

void EntryCommands::AlsoEditIn(QAbstractItemView* view,
                               std::function<QAbstractItemView*()> active) {
  active_ = std::move(active);
  connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this] { renaming_ = false; });
}

QAbstractItemView* EntryCommands::ShownView() const {
  if (active_) return active_();
  return list_;
}

void EntryCommands::Rename() {
  QAbstractItemView* view = ShownView();
  if (!writable_ || closed_ || renaming_ || view == nullptr) return;
  QModelIndex entry = view->currentIndex().siblingAtColumn(StoreModel::kNameColumn);
  if (!entry.isValid() || !view->selectionModel()->isSelected(entry)) {
    QModelIndexList selected = view->selectionModel()->selectedIndexes();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    entry = selected.value(0);
  }
  if (!entry.isValid()) return;
  entry = entry.siblingAtColumn(StoreModel::kNameColumn);
  view->edit(entry);
  renaming_ = view->indexWidget(entry) != nullptr;
}

void EntryCommands::OnRenameRequested(const QString& from, const QString& to) {
  if (closed_) return;
  RenameEntry(from, to);
  // A message or the wait window took the focus from the editor, which is
  // gone when they close; the list takes it back (unless the user moved it
  // elsewhere), so F2, type-ahead and Enter work on without a click.
  QWidget* focus = QApplication::focusWidget();
  QAbstractItemView* view = ShownView();
  if (view != nullptr && (focus == nullptr || view->isAncestorOf(focus))) {
    view->setFocus(Qt::OtherFocusReason);
  }
}

void EntryCommands::RenameEntry(const QString& from, const QString& to) {
  if (const int warning = CheckFolderName(to); warning != 0) {
    ShowMessage(window_, *lang_, warning, QMessageBox::Warning);
    return;
  }
  QString reason;
  switch (browser_->RenameEntry(from, to, &reason)) {
    case StoreBrowser::Rename::kUnchanged: return;
    case StoreBrowser::Rename::kNoNode:
      ShowMessage(window_, *lang_, kTextEntryWithoutNode, QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kExists:
      ShowMessage(window_, *lang_, kTextNameTaken, QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kTooLong:
      ShowMessage(window_, *lang_, kTextNameTooLong, QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kStoreRefused:
      ShowMessageText(window_, *lang_, lang_->Text(kTextRenameRefused).arg(reason),
                      QMessageBox::Warning);
      return;
    case StoreBrowser::Rename::kRenamed:
      // The model renamed the row in both views.
      break;
    case StoreBrowser::Rename::kRebuilt:
      // The mirror was made again at the root; the browser went back into
      // the open folder, which the views show again.
      emit OpenFolderRemade();
      SelectByName(to);
      break;
  }
  emit EntriesChanged();
  if (!SaveWithIndicator(browser_->Engine(), lang_->Text(kTextBusySaving)).ok()) {
    ShowMessage(window_, *lang_, kTextChangeNotSaved, QMessageBox::Critical);
  }
}

void EntryCommands::SelectByName(const QString& name) {
  if (list_ == nullptr) return;
  const QModelIndex folder = list_->rootIndex();
  const QAbstractItemModel* model = list_->model();
  for (int row = 0; row < model->rowCount(folder); ++row) {
    const QModelIndex entry = model->index(row, 0, folder);
    if (StoreModel::Name(entry) == name) {
      list_->selectionModel()->select(entry,
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
}

void EntryCommands::Delete() {
  if (!writable_ || closed_ || list_ == nullptr) return;
  QStringList forms;
  for (const QString& name : SelectedEntryNames(list_->selectionModel())) {
    forms << browser_->Location().DisplayFormOf(name);
  }
  // A dialog closed for the program's end deletes nothing.
  const bool go = confirm_
                      ? confirm_(window_, &forms)
                      : ConfirmInOperationList(window_, browser_->Location().MirrorRoot(), &forms);
  if (!go || ProgramEnding()) {
    return;
  }

  // The window stays where and as it is; the rebuild and the save below
  // run under the wait window, modal over it.
  QStringList missing;
  const int removed = browser_->DeleteListed(forms, &missing);
  // Entries without a node are told once, not once each.
  if (!missing.isEmpty()) {
    ShowMessage(window_, *lang_, kTextEntryWithoutNode, QMessageBox::Warning);
  }
  if (removed == 0) return;  // nothing changed: no rebuild, no save, no "deleted"
  // The views come back at the root, made again from the store; a failure
  // is told by the runner.
  RunInJob(lang_->Text(kTextBusyRefreshing), [this] { browser_->RebuildMirror(); }).IgnoreError();
  const Status saved = SaveWithIndicator(browser_->Engine(), lang_->Text(kTextBusySaving));
  emit EntriesChanged();
  if (!saved.ok()) {
    ShowMessage(window_, *lang_, kTextDeleteNotSaved, QMessageBox::Critical);
    return;
  }
  ShowMessage(window_, *lang_, kTextEntriesDeleted, QMessageBox::Information);
}

void EntryCommands::NewFolder() {
  FolderNameDialog dialog(window_);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return;
    QString reason;
    EntryNode* node = nullptr;
    switch (browser_->CreateFolder(dialog.Name(), &reason, &node)) {
      case StoreBrowser::NewFolder::kCreated:
        // The model added the row.  Saved at once: a program ended by
        // logout or a pulled stick keeps it.
        SaveChanges();
        return;
      case StoreBrowser::NewFolder::kExists:
        ShowMessage(window_, *lang_, kTextNameTaken, QMessageBox::Warning);
        break;
      case StoreBrowser::NewFolder::kLocalRefused:
        ShowMessage(window_, *lang_, kTextLocalFolderNotCreated, QMessageBox::Information);
        break;
      case StoreBrowser::NewFolder::kTooLong:
        ShowMessage(window_, *lang_, kTextNameTooLong, QMessageBox::Warning);
        break;
      case StoreBrowser::NewFolder::kStoreRefused:
        ShowMessageText(window_, *lang_, lang_->Text(kTextStoreFolderRefused).arg(reason),
                        QMessageBox::Warning);
        break;
    }
  }
}

bool EntryCommands::SaveChanges() {
  // Only a disk that could be written can hold changes, and only changes
  // are written: a session that only browsed leaves the disk untouched.
  StoreEngine* engine = browser_->Engine();
  if (!writable_ || engine == nullptr || !engine->IsOpen() || !engine->HasUnsavedChanges()) {
    return true;
  }
  if (SaveWithIndicator(engine, lang_->Text(kTextBusySaving)).ok()) return true;
  ShowMessage(window_, *lang_, kTextSaveFailed, QMessageBox::Critical);
  return false;
}

}  // namespace tovek
