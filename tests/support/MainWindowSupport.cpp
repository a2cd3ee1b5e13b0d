/*
 * Builds a formatted store on a disk image, opens it through the engine and lets tests fill it and
 * read it back by record index. Beside it, a hook logs message boxes and answers them from a
 * queue, and small helpers walk the list and tree models of a main window, so tests compare names
 * and paths instead of widgets. Check Ok() before using the store, since its set-up stops at the
 * first step that fails.
 */
#include "tests/support/MainWindowSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <QItemSelectionModel>
#include <QListView>
#include <QTreeView>

#include "mainwindow/MainWindow.h"
#include "mainwindow/StoreModel.h"
#include "platform/TestEnv.h"
#include "widgets/LanguageResources.h"
#include "widgets/WaitWindow.h"
#include "store/LocalName.h"
#include "store/StoreFormat.h"
#include "store/StoreFormatter.h"

// Each early return leaves ok_ false. When the image or the formatting fails, engine_ is still
// null too, so Engine() must not be called then.
TestStore::TestStore(tovek::TestEnv* env, int64_t image_bytes)
    : env_(env != nullptr ? static_cast<tovek::Env*>(env) : tovek::Env::Default()) {
  image_ = dir_.path() + "/disk.img";
  if (env != nullptr) {
    env->AddDrive(image_.toStdString(), image_bytes);
  } else {
    // Without a test environment the image must exist at its full size before formatting, so an
    // empty file is stretched to image_bytes.
    QFile file(image_);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(image_bytes)) return;
  }
  QDir(dir_.path()).mkpath("src");
  tovek::FormatOptions options;
  if (!tovek::FormatArea(env_, image_.toStdString(), options).ok()) return;
  engine_ = std::make_unique<tovek::StoreEngine>(env_);
  ok_ = engine_->OpenStore(u"H:", image_.toStdString(), 0, 0).ok();
}

int TestStore::Folder(int parent, const QString& name) {
  int index = 0;
  return engine_->AddFolder(parent, name.toStdString(), &index).ok() ? index : -1;
}

bool TestStore::File(int parent, const QString& name, const QByteArray& bytes) {
  // A new numbered folder for each call keeps the plain file name for the import while letting it
  // repeat: two files named a.txt come from src/1/a.txt and src/2/a.txt.
  const QString folder = QStringLiteral("%1/src/%2").arg(dir_.path()).arg(++sources_);
  QDir().mkpath(folder);
  QFile file(folder + '/' + name);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
  // Closing flushes the buffered bytes, so the engine reads the whole file when it opens it by
  // path.
  file.close();
  return engine_->ImportFile(parent, file.fileName().toStdString()).ok();
}

QStringList TestStore::Children(const tovek::StoreEngine& engine, int folder) {
  QStringList names;
  int index = 0;
  // Children are counted from 1, and the first number the engine refuses ends the walk.
  for (int n = 1; engine.GetChild(folder, n, &index).ok(); ++n) {
    std::string name;
    tovek::StoredName(engine.Record(index), &name);
    names << QString::fromStdString(name);
  }
  return names;
}

int TestStore::Child(const tovek::StoreEngine& engine, int folder, const QString& name) {
  int index = 0;
  for (int n = 1; engine.GetChild(folder, n, &index).ok(); ++n) {
    std::string stored;
    tovek::StoredName(engine.Record(index), &stored);
    if (QString::fromStdString(stored) == name) return index;
  }
  return 0;
}

MessageLog::MessageLog() {
  // The hook captures this, so the log must stay alive until its destructor clears the hook.
  SetMessageHookForTesting([this](const MessageRecord& record) {
    shown << record;
    bool waiting = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<tovek::WaitWindow*>(w) != nullptr && w->isVisible()) waiting = true;
    }
    // Appended once for each message, like shown, so the same index in both lists means the same
    // message. A hidden wait window does not count.
    over_wait_window << waiting;
    return answers.isEmpty() ? static_cast<int>(QMessageBox::Ok) : answers.takeFirst();
  });
}

MessageLog::~MessageLog() { SetMessageHookForTesting(nullptr); }

QStringList MessageLog::Texts() const {
  QStringList texts;
  for (const MessageRecord& r : shown) texts << r.text;
  return texts;
}

// The old value is read before the variable is overwritten. Only the pointer to the name is kept,
// so name must outlive this object, as a string literal does.
ScopedEnvDir::ScopedEnvDir(const char* name) : name_(name), saved_(qgetenv(name)) {
  qputenv(name_, dir_.path().toUtf8());
}

ScopedEnvDir::~ScopedEnvDir() { qputenv(name_, saved_); }

QString LanguageText(int id) {
  LanguageResources lang;
  lang.Load();
  const QString text = lang.Text(id);
  return text.isEmpty() ? QStringLiteral("<no text %1>").arg(id) : text;
}

QStringList ListNames(const tovek::MainWindow* window) {
  QStringList names;
  const QListView* list = window->List();
  // Rows are counted under the view's root index, which is the folder on display, not under the
  // top of the model.
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
    names << list->model()->index(row, 0, list->rootIndex()).data().toString();
  }
  return names;
}

QModelIndex ListRow(const tovek::MainWindow* window, const QString& name) {
  const QListView* list = window->List();
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    if (index.data().toString() == name) return index;
  }
  return {};
}

bool SelectListRow(tovek::MainWindow* window, const QString& name) {
  const QModelIndex row = ListRow(window, name);
  if (!row.isValid()) return false;
  window->List()->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
  return true;
}

QModelIndex TreeRoot(const tovek::MainWindow* window) {
  return window->Tree()->model()->index(0, 0);
}

QModelIndex TreeChild(const QModelIndex& parent, const QString& name) {
  if (!parent.isValid()) return {};
  const QAbstractItemModel* model = parent.model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex child = model->index(row, 0, parent);
    if (child.data().toString() == name) return child;
  }
  return {};
}

QStringList TreeChildNames(const QModelIndex& parent) {
  QStringList names;
  if (!parent.isValid()) return names;
  for (int row = 0; row < parent.model()->rowCount(parent); ++row) {
    names << parent.model()->index(row, 0, parent).data().toString();
  }
  return names;
}

QStringList TreePath(const QModelIndex& row) {
  QStringList names;
  // Stops at the row without a parent, so the drive row is left out: B inside A gives "A", "B",
  // and the drive row itself gives an empty list.
  for (QModelIndex at = row; at.isValid() && at.parent().isValid(); at = at.parent()) {
    names.prepend(at.data().toString());
  }
  return names;
}

QString DisplayPath(const tovek::MainWindow* window) {
  return window->Browser().Location().DisplayPath();
}

QString LocalFolder(const tovek::MainWindow* window) {
  return window->Browser().Location().LocalFolder();
}
