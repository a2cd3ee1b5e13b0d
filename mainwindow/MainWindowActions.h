// The main window's commands as QActions, one object per command with its
// text, icon, shortcut and enabled state.  The menu bar, the command
// buttons, the context menus, the notification icon's menu and the keys
// all use these same objects, so a command is offered, greyed or hidden in
// one place.
//
// The window connects the commands it carries out itself (Back, Open,
// Refresh, New folder, ...) to the actions' triggered() signals.  Commands
// whose work lives in other parts of the program (Import, Export, the
// whole-disk export) are handed in with SetHandler(); until then their
// action is disabled.
#ifndef TOVEK_MAINWINDOW_MAIN_WINDOW_ACTIONS_H_
#define TOVEK_MAINWINDOW_MAIN_WINDOW_ACTIONS_H_

#include <QHash>
#include <QObject>

#include <functional>

#include "widgets/CommandIds.h"

class LanguageResources;
class QAbstractButton;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;


namespace tovek {

class MainWindowActions : public QObject {
  Q_OBJECT

 public:
  // window: the main window; the actions are added to it so their window
  // shortcuts work while it is active.
  explicit MainWindowActions(QWidget* window);

  // The action of a command number (tovek::cmd); null for an unknown one.
  QAction* Action(int command) const;
  // Every command number this object has an action for.
  QList<int> Commands() const;

  // Texts of the loaded language: menu items take the menu resource of the
  // language (menu_id 160 or 167; 0 keeps the menu texts), buttons the
  // language table's button texts (QAction::iconText).
  void ApplyLanguage(const LanguageResources& lang, int menu_id);

  // The write policy: New folder, Import and Delete are shown only while
  // the disk can be written.
  void SetWritable(bool writable);
  bool Writable() const { return writable_; }
  // Back is offered only below the root.
  void SetCanGoBack(bool can);
  // Whether a command is carried out now; false greys it.  Used for the
  // commands that wait (while a job runs, the notification icon's state).
  void SetAvailable(int command, bool available);

  // The work behind a command that lives outside the window.  An empty
  // handler takes it away again.  The action is enabled only with one
  // (and, for the write commands, only while the disk can be written).
  void SetHandler(int command, std::function<void()> handler);
  bool HasHandler(int command) const { return handlers_.contains(command); }

  // The menu bar of a menu resource (160 or 167), made of these actions,
  // with the window's own commands and their shortcuts added to the first
  // pop-up.  menu_id 0 leaves the bar empty.
  void FillMenuBar(QMenuBar* bar, int menu_id) const;
  // The list's context menu (Open, Copy, Paste, Refresh, Export, Delete,
  // Rename) and the tree's
  // (whole-disk export); the caller owns the menu.
  QMenu* CreateListMenu(QWidget* parent) const;
  QMenu* CreateTreeMenu(QWidget* parent) const;
  // The notification icon's menu (show, hide, exit) with the texts of a
  // menu resource (142 or 168).
  QMenu* CreateTrayMenu(int menu_id, QWidget* parent) const;

  // A command button shows the action's icon text, follows its enabled and
  // visible state and triggers it when clicked.
  void BindButton(QAbstractButton* button, int command) const;

 private:
  QAction* Add(int command, int icon_id);
  void UpdateStates();

  QWidget* window_;
  QHash<int, QAction*> actions_;
  QList<int> order_;
  QHash<int, std::function<void()>> handlers_;
  QHash<int, bool> unavailable_;
  bool writable_ = false;
  bool can_go_back_ = false;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_MAIN_WINDOW_ACTIONS_H_
