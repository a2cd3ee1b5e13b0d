// Shared pieces of the main-window tests: a real store on a disk image in a
// temporary folder, and a log of the message boxes the windows show.
#ifndef TOVEK_TESTS_SUPPORT_MAIN_WINDOW_SUPPORT_H_
#define TOVEK_TESTS_SUPPORT_MAIN_WINDOW_SUPPORT_H_

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "widgets/MessageBoxes.h"
#include "store/StoreEngine.h"

namespace tovek {
class MainWindow;
class TestEnv;
}  // namespace tovek

// A freshly formatted store on an image (a file, or a TestEnv drive when
// env is given), mounted as drive H:.
class TestStore {
 public:
  explicit TestStore(tovek::TestEnv* env = nullptr, int64_t image_bytes = 6 << 20);

  bool Ok() const { return ok_; }
  // A folder in the store; its record index (> 0 on success).
  int Folder(int parent, const QString& name);
  // A file with these bytes, imported through a local copy.  True when done.
  bool File(int parent, const QString& name, const QByteArray& bytes);
  // The names of a store folder's children, in store order, read from the
  // engine (not from the mirror).
  static QStringList Children(const tovek::StoreEngine& engine, int folder);
  // Index of the child with that name, 0 when none.
  static int Child(const tovek::StoreEngine& engine, int folder, const QString& name);

  QString Path() const { return dir_.path(); }
  QString MirrorBase() const { return dir_.path() + "/run/tovek/NORVALEDATA"; }
  const QString& Image() const { return image_; }
  tovek::StoreEngine& Engine() { return *engine_; }

 private:
  QTemporaryDir dir_;
  QString image_;
  tovek::Env* env_;
  std::unique_ptr<tovek::StoreEngine> engine_;
  int sources_ = 0;
  bool ok_ = false;
};

// Points an environment variable (HOME, XDG_RUNTIME_DIR) at a fresh
// temporary folder while it lives; the old value comes back afterwards.
class ScopedEnvDir {
 public:
  explicit ScopedEnvDir(const char* name);
  ~ScopedEnvDir();
  ScopedEnvDir(const ScopedEnvDir&) = delete;
  ScopedEnvDir& operator=(const ScopedEnvDir&) = delete;
  QString path() const { return dir_.path(); }

 private:
  const char* name_;
  QByteArray saved_;
  QTemporaryDir dir_;
};

// A text of the language loaded now; a missing one gives "<no text N>",
// so it never compares equal to an empty message.
QString LanguageText(int id);

// Records every message box while it lives and answers them: each answer
// from the queue in turn, OK once it is empty.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  QList<MessageRecord> shown;
  // For each message: whether a wait window was on the screen under it.
  QList<bool> over_wait_window;
  QList<int> answers;
  QStringList Texts() const;
};

// ---- What the main window's views show, reached through their models ----

// The file list's entry names in view order.
QStringList ListNames(const tovek::MainWindow* window);
// The file list's row of that name (of the StoreModel); invalid when none.
QModelIndex ListRow(const tovek::MainWindow* window, const QString& name);
// Clears the list's selection and selects the row of that name, making it
// current.  False when the list has no such row.
bool SelectListRow(tovek::MainWindow* window, const QString& name);
// The tree's drive row and the child row of a tree row by its name
// (indexes of the tree's model; invalid when none).
QModelIndex TreeRoot(const tovek::MainWindow* window);
QModelIndex TreeChild(const QModelIndex& parent, const QString& name);
// The names of a tree row's children in tree order.
QStringList TreeChildNames(const QModelIndex& parent);
// The folder names from the drive row down to a tree row ("A", "B").
QStringList TreePath(const QModelIndex& row);
// The open folder as the user sees it ("H:/A") and its mirror folder.
QString DisplayPath(const tovek::MainWindow* window);
QString LocalFolder(const tovek::MainWindow* window);

#endif  // TOVEK_TESTS_SUPPORT_MAIN_WINDOW_SUPPORT_H_
