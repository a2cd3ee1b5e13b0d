#include "tests/automation/AutomationScript.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QDropEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

#include "mainwindow/TovekDlg.h"

namespace tovek {

namespace {

constexpr int kTickMs = 100;

// A step as it may be printed: what a "type" step types is the disk's
// password in the usual script, so only its length is shown.
QString Printable(const QString& step) {
  if (step.section(' ', 0, 0) != QLatin1String("type")) return step;
  return QStringLiteral("type (%1 characters)").arg(step.section(' ', 1).size());
}
// A step that cannot complete for this long means the program is not where
// the script expects it: stop instead of hanging the check.
constexpr int kGiveUpTicks = 600;

QWidget* WindowOfClass(const QString& class_name) {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return QLatin1String(modal->metaObject()->className()) == class_name ? modal : nullptr;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && QLatin1String(w->metaObject()->className()) == class_name) return w;
  }
  return nullptr;
}

// The window the next input goes to: the top modal dialog, else the main
// window.
QWidget* TargetWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return WindowOfClass(QStringLiteral("CTovekDlg"));
}

// Without a window manager the window may never become active, so the
// focus widget can be unset: typing then goes to the first line edit.
QWidget* KeyTarget(QWidget* window) {
  if (QWidget* focus = window->focusWidget()) return focus;
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) return edit;
  }
  return window;
}

void PostKey(QWidget* target, int key, const QString& text) {
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(target,
                              new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void PostClick(QWidget* target, const QPoint& pos, bool twice) {
  const QPointF local(pos);
  const QPointF global(target->mapToGlobal(pos));
  auto event = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QCoreApplication::postEvent(
        target, new QMouseEvent(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier));
  };
  event(QEvent::MouseButtonPress, Qt::LeftButton);
  event(QEvent::MouseButtonRelease, Qt::NoButton);
  if (twice) {
    event(QEvent::MouseButtonDblClick, Qt::LeftButton);
    event(QEvent::MouseButtonRelease, Qt::NoButton);
  }
}

}  // namespace

AutomationScript::AutomationScript(const QStringList& steps, QObject* parent)
    : QObject(parent), steps_(steps) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &AutomationScript::Tick);
}

void AutomationScript::Start() { timer_.start(); }

void AutomationScript::Fail(const QString& why) {
  std::fprintf(stderr, "tovek script: step %d (%s): %s\n", next_ + 1,
               qPrintable(Printable(steps_.value(next_))), qPrintable(why));
  std::fflush(stderr);
  ::_exit(4);
}

void AutomationScript::Tick() {
  if (next_ >= steps_.size()) {
    timer_.stop();
    return;
  }
  if (RunStep(steps_[next_])) {
    std::fprintf(stderr, "tovek script: done: %s\n", qPrintable(Printable(steps_[next_])));
    std::fflush(stderr);
    ++next_;
    waited_ticks_ = 0;
  } else if (++waited_ticks_ > kGiveUpTicks) {
    Fail(QStringLiteral("did not happen"));
  }
}

bool AutomationScript::RunStep(const QString& step) {
  const QString verb = step.section(' ', 0, 0);
  const QString arg = step.section(' ', 1);
  if (verb == QLatin1String("wait")) return WindowOfClass(arg) != nullptr;

  QWidget* window = TargetWindow();
  if (window == nullptr) return false;
  if (verb == QLatin1String("type")) {
    QWidget* target = KeyTarget(window);
    for (const QChar c : arg) PostKey(target, 0, QString(c));
    return true;
  }
  if (verb == QLatin1String("key")) {
    if (arg == QLatin1String("Escape") || arg == QLatin1String("Return")) {
      PostKey(KeyTarget(window), arg == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return,
              QString());
      return true;
    }
    // Command keys go the way a real key press goes, through the
    // shortcuts; queued, so a dialog the key opens runs its own loop
    // after this step is done.
    static const QHash<QString, int> kCommandKeys = {
        {QStringLiteral("Delete"), Qt::Key_Delete}, {QStringLiteral("F2"), Qt::Key_F2},
        {QStringLiteral("F5"), Qt::Key_F5}, {QStringLiteral("Backspace"), Qt::Key_Backspace}};
    const auto found = kCommandKeys.constFind(arg);
    if (found == kCommandKeys.constEnd()) Fail(QStringLiteral("unknown key"));
    QPointer<QWidget> target = KeyTarget(window);
    const int key = *found;
    QMetaObject::invokeMethod(
        qApp,
        [target, key] {
          if (!target) return;
          // Without a window manager nothing activates the window for
          // the user; shortcuts work only in the active window.
          QWidget* top = target->window();
          if (QApplication::activeWindow() != top) {
            top->activateWindow();
            if (!QTest::qWaitForWindowActive(top, 2000)) {
              std::fprintf(stderr, "tovek script: the window did not become active\n");
            }
          }
          target->setFocus();
          QTest::keyClick(target, Qt::Key(key));
        },
        Qt::QueuedConnection);
    return true;
  }
  if (verb == QLatin1String("accept") || verb == QLatin1String("reject")) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog == nullptr) Fail(QStringLiteral("the window is not a dialog"));
    QMetaObject::invokeMethod(dialog, verb == QLatin1String("accept") ? "accept" : "reject",
                              Qt::QueuedConnection);
    return true;
  }
  if (verb == QLatin1String("click")) {
    auto* button = window->findChild<QAbstractButton*>(arg);
    if (button == nullptr || !button->isVisible() || !button->isEnabled()) return false;
    PostClick(button, button->rect().center(), false);
    return true;
  }
  if (verb == QLatin1String("select")) {
    auto* main = qobject_cast<CTovekDlg*>(window);
    if (main == nullptr) return false;
    const QList<QListWidgetItem*> items = main->List()->findItems(arg, Qt::MatchExactly);
    if (items.isEmpty()) return false;
    main->List()->setFocus();
    PostClick(main->List()->viewport(), main->List()->visualItemRect(items.front()).center(),
              false);
    return true;
  }
  if (verb == QLatin1String("open") || verb == QLatin1String("expect")) {
    auto* main = qobject_cast<CTovekDlg*>(window);
    if (main == nullptr) return false;
    const QList<QListWidgetItem*> items = main->List()->findItems(arg, Qt::MatchExactly);
    if (verb == QLatin1String("expect")) {
      if (items.isEmpty()) Fail(QStringLiteral("not in the list: ") + main->ListNames().join(','));
      return true;
    }
    if (items.isEmpty()) return false;
    main->List()->setCurrentItem(items.front());
    const QRect rect = main->List()->visualItemRect(items.front());
    PostClick(main->List()->viewport(), rect.center(), true);
    return true;
  }
  if (verb == QLatin1String("pick") || verb == QLatin1String("browse")) {
    // The top window's list (the main window's file list, or a dialog's
    // own): pick adds an entry to the selection, browse double clicks it.
    QListWidget* list = nullptr;
    if (auto* main = qobject_cast<CTovekDlg*>(window)) {
      if (verb == QLatin1String("browse")) return false;  // that is "open"
      list = main->List();
    }
    for (QListWidget* l : window->findChildren<QListWidget*>()) {
      if (list == nullptr && l->isVisible()) list = l;
    }
    if (list == nullptr) return false;
    const QList<QListWidgetItem*> items = list->findItems(arg, Qt::MatchExactly);
    if (items.isEmpty()) return false;
    if (verb == QLatin1String("pick")) {
      items.front()->setSelected(true);
      return true;
    }
    list->clearSelection();
    list->setCurrentItem(items.front());
    PostClick(list->viewport(), list->visualItemRect(items.front()).center(), true);
    return true;
  }
  if (verb == QLatin1String("command")) {
    // A menu item of the main window's menu bar, by its command number.
    auto* main = qobject_cast<CTovekDlg*>(window);
    if (main == nullptr || !main->isVisible()) return false;
    for (QAction* top : main->MenuBar()->actions()) {
      if (top->menu() == nullptr) continue;
      for (QAction* action : top->menu()->actions()) {
        if (action->data().toInt() != arg.toInt()) continue;
        if (!action->isEnabled()) return false;
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        return true;
      }
    }
    Fail(QStringLiteral("no such menu command"));
  }
  if (verb == QLatin1String("drop")) {
    // Local paths (separated by spaces) dropped on the main window's file
    // list, as a file manager's drag would deliver them.
    auto* main = qobject_cast<CTovekDlg*>(window);
    if (main == nullptr || !main->isVisible()) return false;
    QList<QUrl> urls;
    for (const QString& path : arg.split(' ', Qt::SkipEmptyParts)) {
      urls << QUrl::fromLocalFile(path);
    }
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QWidget* viewport = main->List()->viewport();
    const QPoint at(4, viewport->height() - 4);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) Fail(QStringLiteral("the file list refused the drag"));
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    delete mime;
    if (!drop.isAccepted()) Fail(QStringLiteral("the file list refused the drop"));
    return true;
  }
  if (verb == QLatin1String("screenshot")) {
    if (!window->grab().save(arg)) Fail(QStringLiteral("cannot write ") + arg);
    return true;
  }
  Fail(QStringLiteral("unknown step"));
}

void StartAutomationScriptFromEnvironment() {
  const QString path = qEnvironmentVariable("TOVEK_TEST_SCRIPT");
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "tovek script: cannot read %s\n", qPrintable(path));
    return;
  }
  QStringList steps;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty() && !line.startsWith('#')) steps << line;
  }
  auto* script = new AutomationScript(steps, qApp);
  script->Start();
}

}  // namespace tovek
