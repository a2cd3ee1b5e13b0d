// The main window's commands on the entries of the open folder: New folder,
// Rename (in place, in the file list) and Delete.  Each changes the store
// through the browser, whose change the model and so the views follow, and
// saves at once; every refusal is told in a message over the window.
#ifndef TOVEK_MAINWINDOW_ENTRY_COMMANDS_H_
#define TOVEK_MAINWINDOW_ENTRY_COMMANDS_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class LanguageResources;
class QAbstractItemView;
class QWidget;

namespace tovek {

class StoreBrowser;
class StoreModel;

class EntryCommands : public QObject {
  Q_OBJECT

 public:
  // window: the owner of the dialogs and messages.  list: the file list
  // showing model, whose selection the commands take and whose in-place
  // editor renames.
  EntryCommands(QWidget* window, StoreBrowser* browser, LanguageResources* lang,
                QAbstractItemView* list, StoreModel* model);

  // A second view of the same rows (sharing the list's selection) whose
  // editor renames too; active tells which view is shown, where Rename
  // edits and the focus returns.
  void AlsoEditIn(QAbstractItemView* view, std::function<QAbstractItemView*()> active);

  // Confirms the entries Delete is about to remove, in display forms
  // (which it may shorten); false cancels.  By default the operation list
  // dialog asks; tests answer for it.
  using DeleteConfirm = std::function<bool(QWidget* owner, QStringList* display_forms)>;
  void SetDeleteConfirm(DeleteConfirm confirm) { confirm_ = std::move(confirm); }

  // Whether the store may be changed; nothing is done while it may not.
  void SetWritable(bool writable) { writable_ = writable; }
  // After the window's end nothing is started any more.
  void Close() { closed_ = true; }

  // Asks for a name until a folder of it is made in the open folder (or
  // the user cancels), then saves.
  void NewFolder();
  // Starts editing the selected list entry's name in place; the edit's
  // end renames the entry in the store and the mirror and saves.  The
  // list keeps the keyboard focus after the edit, refused or not.
  void Rename();
  bool Renaming() const { return renaming_; }
  // Deletes the selected entries (files, and folders with everything below
  // them) after the operation list dialog confirmed them, rebuilds the views at the root and saves.
  void Delete();

  // Saves what changed (only that reaches the disk); a failure is told.
  // True when nothing needed saving or the save succeeded.
  bool SaveChanges();

 signals:
  // A rename made the mirror again: the views show the open folder again
  // (the renamed entry is selected right after).
  void OpenFolderRemade();
  // The entries or the selection changed: the status bar follows.
  void EntriesChanged();

 private:
  // The end of the in-place edit: the rename, then the focus back to the
  // list.
  void OnRenameRequested(const QString& from, const QString& to);
  // Renames the entry and saves, or tells why not.
  void RenameEntry(const QString& from, const QString& to);
  void SelectByName(const QString& name);
  // The view shown: the list, or the one active names.
  QAbstractItemView* ShownView() const;

  QWidget* window_;
  StoreBrowser* browser_;
  LanguageResources* lang_;
  QPointer<QAbstractItemView> list_;
  std::function<QAbstractItemView*()> active_;
  DeleteConfirm confirm_;
  bool writable_ = false;
  bool closed_ = false;
  bool renaming_ = false;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_ENTRY_COMMANDS_H_
