#include "tests/support/automation/AutomationScript.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QDropEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

#include "mainwindow/FileViews.h"
#include "mainwindow/FindDialog.h"
#include "mainwindow/MainWindow.h"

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

// A class named in a script may leave out its namespace ("MainWindow" for
// tovek::MainWindow).
bool IsOfClass(const QWidget* w, const QString& class_name) {
  const QString name = QLatin1String(w->metaObject()->className());
  return name == class_name || name.endsWith(QStringLiteral("::") + class_name);
}

QWidget* WindowOfClass(const QString& class_name) {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return IsOfClass(modal, class_name) ? modal : nullptr;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && IsOfClass(w, class_name)) return w;
  }
  return nullptr;
}

// The window the next input goes to: the top modal dialog, else the main
// window.
QWidget* TargetWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return WindowOfClass(QStringLiteral("MainWindow"));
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
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// The main window, shown or hidden.
MainWindow* MainWindowInAnyState() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* main = qobject_cast<MainWindow*>(w)) return main;
  }
  return nullptr;
}

// The main window's file list: its entry names in view order, and the row
// of one name (invalid when none).
QStringList ListedNames(const MainWindow* main) {
  QStringList names;
  const QListView* list = main->List();
  for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
    names << list->model()->index(row, 0, list->rootIndex()).data().toString();
  }
  return names;
}

QModelIndex ListedRow(const MainWindow* main, const QString& name) {
  const QListView* list = main->List();
  const int row = ListedNames(main).indexOf(name);
  return row < 0 ? QModelIndex() : list->model()->index(row, 0, list->rootIndex());
}

// The notification icon's own small window, once a notification area has
// embedded it.
QWidget* TrayIconWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && QLatin1String(w->metaObject()->className()) == "QSystemTrayIconSys" &&
        !w->geometry().isEmpty()) {
      return w;
    }
  }
  return nullptr;
}

void PostButton(QWidget* target, const QPoint& pos, Qt::MouseButton button, bool twice) {
  const QPointF local(pos);
  const QPointF global(target->mapToGlobal(pos));
  auto event = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QCoreApplication::postEvent(target, new QMouseEvent(type, local, global, button, buttons,
                                                        Qt::NoModifier));
  };
  event(QEvent::MouseButtonPress, button);
  event(QEvent::MouseButtonRelease, Qt::NoButton);
  if (twice) {
    event(QEvent::MouseButtonDblClick, button);
    event(QEvent::MouseButtonRelease, Qt::NoButton);
  }
}

void PostClick(QWidget* target, const QPoint& pos, bool twice) {
  PostButton(target, pos, Qt::LeftButton, twice);
}

// Steps on the notification icon and its menu; false when the step is not
// one of them.
bool RunTrayStep(const QString& verb, const QString& arg, bool* done) {
  MainWindow* main = MainWindowInAnyState();
  if (verb == QLatin1String("tray")) {
    // The icon is in a notification area: shown, and embedded with a size.
    *done = main != nullptr && main->TrayIcon() != nullptr && main->TrayIcon()->isVisible() &&
            TrayIconWindow() != nullptr;
    return true;
  }
  if (verb == QLatin1String("hidden") || verb == QLatin1String("shown")) {
    *done = main != nullptr && main->isVisible() == (verb == QLatin1String("shown"));
    return true;
  }
  if (verb == QLatin1String("trayclick")) {
    QWidget* icon = TrayIconWindow();
    *done = icon != nullptr;
    if (icon == nullptr) return true;
    if (arg == QLatin1String("right")) {
      PostButton(icon, icon->rect().center(), Qt::RightButton, false);
    } else if (arg == QLatin1String("double")) {
      PostButton(icon, icon->rect().center(), Qt::LeftButton, true);
    } else {
      *done = false;  // an unknown button never happens
    }
    return true;
  }
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (verb == QLatin1String("traymenu")) {
    // traymenu COMMAND on|off|pick: an item of the open icon menu, by its
    // command number, checked enabled or disabled, or chosen.
    *done = false;
    if (menu == nullptr || !menu->isVisible()) return true;
    const int command = arg.section(' ', 0, 0).toInt();
    const QString what = arg.section(' ', 1);
    QAction* item = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == command) item = action;
    }
    if (item == nullptr) return true;
    if (what == QLatin1String("pick")) {
      if (!item->isEnabled()) return true;
      menu->close();
      QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    } else if (item->isEnabled() != (what == QLatin1String("on"))) {
      return true;  // not (yet) as expected
    }
    *done = true;
    return true;
  }
  if (verb == QLatin1String("screenshot-tray")) {
    // The screen around the icon and its open menu.
    QWidget* icon = TrayIconWindow();
    *done = false;
    if (icon == nullptr || menu == nullptr || !menu->isVisible()) return true;
    const QRect icon_rect(icon->mapToGlobal(QPoint(0, 0)), icon->size());
    const QRect area = icon_rect.united(menu->geometry()).adjusted(-24, -8, 24, 24);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    if (shot.isNull() || !shot.save(arg)) return true;
    *done = true;
    return true;
  }
  return false;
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
  if (verb == QLatin1String("stall")) {
    // The longest stall of the GUI thread since the script's start or the
    // last "stall" step, named for what ran in between.
    std::fprintf(stderr, "tovek script: longest stall %s: %.1f ms\n", qPrintable(arg),
                 probe_.TakeLongestGapMs());
    return true;
  }
  // Meeting points with a program outside (a driver that works another
  // program beside this one): a file made, a file waited for.
  if (verb == QLatin1String("signal")) {
    QFile file(arg);
    if (!file.open(QIODevice::WriteOnly)) Fail(QStringLiteral("cannot write ") + arg);
    return true;
  }
  if (verb == QLatin1String("waitfile")) return QFileInfo::exists(arg);
  bool tray_step_done = false;
  if (RunTrayStep(verb, arg, &tray_step_done)) return tray_step_done;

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
    // Any key with its modifiers, as a key sequence names it ("F2",
    // "Ctrl+2", "Ctrl+Shift+F").
    const QKeySequence sequence = QKeySequence::fromString(arg, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
      Fail(QStringLiteral("unknown key"));
    }
    QPointer<QWidget> target = KeyTarget(window);
    const QKeyCombination key = sequence[0];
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
          QTest::keyClick(target, key.key(), key.keyboardModifiers());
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
  if (verb == QLatin1String("label")) {
    // label NAME TEXT: the top window's label NAME holds TEXT somewhere in
    // its text (waited for; the check fails when it never does).
    const QString name = arg.section(' ', 0, 0);
    const QString text = arg.section(' ', 1);
    auto* label = window->findChild<QLabel*>(name);
    return label != nullptr && label->text().contains(text);
  }
  if (verb == QLatin1String("answer")) {
    // A mouse click on a message box's OK or Cancel button.
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box == nullptr) return false;
    QAbstractButton* button =
        box->button(arg == QLatin1String("OK") ? QMessageBox::Ok : QMessageBox::Cancel);
    if (button == nullptr) Fail(QStringLiteral("the message box has no such button"));
    PostClick(button, button->rect().center(), false);
    return true;
  }
  if (verb == QLatin1String("select")) {
    auto* main = qobject_cast<MainWindow*>(window);
    if (main == nullptr) return false;
    const QModelIndex row = ListedRow(main, arg);
    if (!row.isValid()) return false;
    main->List()->setFocus();
    PostClick(main->List()->viewport(), main->List()->visualRect(row).center(), false);
    return true;
  }
  if (verb == QLatin1String("where")) {
    // where NAME FILE: the screen position of that list entry's centre,
    // "X Y", written to FILE for a driver outside.
    auto* main = qobject_cast<MainWindow*>(window);
    const QString file_name = arg.section(' ', -1);
    const QModelIndex row =
        main == nullptr ? QModelIndex() : ListedRow(main, arg.section(' ', 0, -2));
    if (!row.isValid()) return false;
    const QPoint at = main->List()->viewport()->mapToGlobal(main->List()->visualRect(row).center());
    QFile file(file_name);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QStringLiteral("%1 %2\n").arg(at.x()).arg(at.y()).toUtf8()) < 0) {
      Fail(QStringLiteral("cannot write ") + file_name);
    }
    return true;
  }
  if (verb == QLatin1String("open") || verb == QLatin1String("expect")) {
    auto* main = qobject_cast<MainWindow*>(window);
    if (main == nullptr) return false;
    const QModelIndex row = ListedRow(main, arg);
    if (verb == QLatin1String("expect")) {
      if (!row.isValid()) Fail(QStringLiteral("not in the list: ") + ListedNames(main).join(','));
      return true;
    }
    if (!row.isValid()) return false;
    main->List()->setCurrentIndex(row);
    const QRect rect = main->List()->visualRect(row);
    PostClick(main->List()->viewport(), rect.center(), true);
    return true;
  }
  if (verb == QLatin1String("pick") || verb == QLatin1String("browse")) {
    // The top window's list (the main window's file list, or a dialog's
    // own): pick adds an entry to the selection, browse double clicks it.
    if (auto* main = qobject_cast<MainWindow*>(window)) {
      if (verb == QLatin1String("browse")) return false;  // that is "open"
      const QModelIndex row = ListedRow(main, arg);
      if (!row.isValid()) return false;
      main->List()->selectionModel()->select(row, QItemSelectionModel::Select);
      return true;
    }
    QListWidget* list = nullptr;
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
    auto* main = qobject_cast<MainWindow*>(window);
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
    auto* main = qobject_cast<MainWindow*>(window);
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
  if (verb == QLatin1String("find")) {
    // Find in disk from the main window's View menu, searching for arg.
    auto* main = qobject_cast<MainWindow*>(window);
    if (main == nullptr || !main->isVisible()) return false;
    main->Views()->FindInDiskAction()->trigger();
    main->Finder()->Field()->setText(arg);
    main->Finder()->Search(arg);
    return true;
  }
  if (verb == QLatin1String("screenshot")) {
    // "screenshot PATH" takes the target window, "screenshot PATH CLASS"
    // another window shown beside it (the find window).
    const QString path = arg.section(' ', 0, 0);
    const QString other = arg.section(' ', 1);
    QWidget* shot = other.isEmpty() ? window : WindowOfClass(other);
    if (shot == nullptr) return false;
    if (!shot->grab().save(path)) Fail(QStringLiteral("cannot write ") + path);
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
