/*
 * Builds one shared action per command and computes its visible and enabled state from a few
 * stored facts: write access, position below the root, a per-command block and the presence of a
 * handler. The setters only record a fact and then have every action's state recomputed, so they
 * can be called in any order. Menus and buttons built here refer to the same actions and follow
 * later changes by themselves. A triggered command with outside work goes through a handler table
 * that is read at that moment.
 */
#include "mainwindow/MainWindowActions.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "widgets/IconIds.h"
#include "widgets/LanguageResources.h"
#include "widgets/ProgramResources.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {

// Language-table texts of the commands that have a button.
struct ButtonText {
  int command;
  int text_id;
};
// Each command listed here needs an action from the constructor, because ApplyLanguage uses the
// result of the lookup without a null check.
constexpr ButtonText kButtonTexts[] = {
    {cmd::kBack, kTextBack},         {cmd::kExport, kTextExport}, {cmd::kNewFolder, kTextNewFolder},
    {cmd::kImport, kTextImport},     {cmd::kDelete, kTextDelete}, {cmd::kRename, kTextRename},
    {cmd::kOpenFile, kTextOpenFile}, {cmd::kCopy, kTextCopy},     {cmd::kPaste, kTextPaste},
};

// The notification icon's menu of the same language as a main menu.
int TrayMenuFor(int main_menu_id) {
  if (main_menu_id == kMainMenuChinese) return kTrayMenuChinese;
  if (main_menu_id == kMainMenuEnglish) return kTrayMenuEnglish;
  return 0;
}

// Menu texts of a menu resource by command number.
QHash<int, QString> MenuTexts(int menu_id) {
  // Pop-up titles are left out, and a command that occurs twice keeps the text of its last item.
  QHash<int, QString> texts;
  for (const ProgramMenuPopup& popup : ProgramMenu(menu_id)) {
    for (const ProgramMenuItem& item : popup.items) texts.insert(item.command, item.text);
  }
  return texts;
}

}  // namespace

MainWindowActions::MainWindowActions(QWidget* window) : QObject(window), window_(window) {
  Add(cmd::kBack, kIconBack)
      ->setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Up)});
  // Enter acts on the list's selection only, where the focus is.
  QAction* open = Add(cmd::kOpen, 0);
  open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // With this context the loop at the end of the constructor does not add the action to the
  // window, so the key works only in a widget that the action is added to.
  open->setShortcutContext(Qt::WidgetShortcut);
  Add(cmd::kRefresh, 0)->setShortcut(QKeySequence(Qt::Key_F5));
  Add(cmd::kExport, kIconExport);
  Add(cmd::kNewFolder, kIconNewFolder)->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  Add(cmd::kImport, kIconImport)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  QAction* del = Add(cmd::kDelete, kIconDelete);
  del->setShortcut(QKeySequence(Qt::Key_Delete));
  del->setShortcutContext(Qt::WidgetShortcut);
  QAction* rename = Add(cmd::kRename, 0);
  rename->setShortcut(QKeySequence(Qt::Key_F2));
  rename->setShortcutContext(Qt::WidgetShortcut);
  // Copy and Paste act on the list where the focus is, so a line edit
  // keeps its own Ctrl+C and Ctrl+V.
  QAction* copy = Add(cmd::kCopy, 0);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  QAction* paste = Add(cmd::kPaste, 0);
  paste->setShortcut(QKeySequence::Paste);
  paste->setShortcutContext(Qt::WidgetShortcut);
  Add(cmd::kOpenFile, 0)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Add(cmd::kWholeExport, 0);
  Add(cmd::kCheckDisk, 0);
  Add(cmd::kAbout, 0);
  // The Language menu marks the language in use.
  auto* languages = new QActionGroup(this);
  for (int command : {cmd::kChinese, cmd::kEnglish}) {
    QAction* language = Add(command, 0);
    language->setCheckable(true);
    languages->addAction(language);
  }
  Add(cmd::kShowWindow, 0);
  Add(cmd::kHideWindow, 0);
  Add(cmd::kExit, 0)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  for (int command : {cmd::kImport, cmd::kExport, cmd::kWholeExport, cmd::kCheckDisk, cmd::kDelete,
                      cmd::kCopy, cmd::kPaste, cmd::kOpenFile}) {
    connect(Action(command), &QAction::triggered, this, [this, command] {
      // The handler is looked up at each trigger, so SetHandler can replace or remove one without
      // a new connection.
      auto it = handlers_.constFind(command);
      if (it != handlers_.constEnd() && *it) (*it)();
    });
  }
  // Window-wide keys work while the window is active, shown in a menu or not.
  for (int command : order_) {
    QAction* action = actions_.value(command);
    if (action->shortcutContext() == Qt::WindowShortcut) window_->addAction(action);
  }
  UpdateStates();
}

// Call this once per command: a second call would replace the action in the hash and list the
// number twice in order_. The actions are children of this object, so a menu that is deleted
// leaves them alive.
QAction* MainWindowActions::Add(int command, int icon_id) {
  auto* action = new QAction(this);
  action->setData(command);
  action->setObjectName(QStringLiteral("action%1").arg(command));
  if (icon_id != 0) action->setIcon(AppIcon(icon_id));
  actions_.insert(command, action);
  order_.append(command);
  return action;
}

QAction* MainWindowActions::Action(int command) const {
  // Both About numbers share one action, so a menu item with either number gets the same text and
  // state.
  if (command == cmd::kSysAbout) command = cmd::kAbout;
  return actions_.value(command, nullptr);
}

QList<int> MainWindowActions::Commands() const { return order_; }

void MainWindowActions::ApplyLanguage(const LanguageResources& lang, int menu_id) {
  for (const ButtonText& b : kButtonTexts) {
    QAction* action = Action(b.command);
    action->setText(lang.Text(b.text_id));
    action->setIconText(lang.Text(b.text_id));
  }
  if (menu_id == 0) return;
  // Any other nonzero menu number leaves both languages unchecked.
  Action(cmd::kChinese)->setChecked(menu_id == kMainMenuChinese);
  Action(cmd::kEnglish)->setChecked(menu_id == kMainMenuEnglish);
  QHash<int, QString> texts = MenuTexts(menu_id);
  // The tray texts go in second and win: a command found in both menus ends up with its tray text.
  texts.insert(MenuTexts(TrayMenuFor(menu_id)));
  for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
    QAction* action = Action(it.key());
    if (action == nullptr) continue;
    // A command with a button keeps the button's text as its icon text
    // (set above, which a new text leaves alone).
    action->setText(it.value());
  }
}

void MainWindowActions::SetWritable(bool writable) {
  writable_ = writable;
  UpdateStates();
}

void MainWindowActions::SetCanGoBack(bool can) {
  can_go_back_ = can;
  UpdateStates();
}

void MainWindowActions::SetAvailable(int command, bool available) {
  if (available) {
    unavailable_.remove(command);
  } else {
    // The hash serves as a set; only the presence of the key counts. Calls do not nest: after two
    // calls with false, a single true makes the command available again.
    unavailable_.insert(command, true);
  }
  UpdateStates();
}

void MainWindowActions::SetHandler(int command, std::function<void()> handler) {
  if (handler) {
    // Only callable handlers are stored, which lets HasHandler test for the key alone.
    handlers_.insert(command, std::move(handler));
  } else {
    handlers_.remove(command);
  }
  UpdateStates();
}

// Works each state out afresh from the stored facts, never from the previous state. For example,
// Import with a writable disk and a handler, but marked unavailable, stays visible and is greyed.
void MainWindowActions::UpdateStates() {
  for (int command : order_) {
    QAction* action = actions_.value(command);
    bool visible = true;
    bool enabled = !unavailable_.contains(command);
    switch (command) {
      case cmd::kBack: enabled = enabled && can_go_back_; break;
      case cmd::kNewFolder:
      case cmd::kRename:
        visible = writable_;
        enabled = enabled && writable_;
        break;
      case cmd::kImport:
      case cmd::kPaste:
        // Unlike Delete, these stay visible without a handler: on a writable disk they are shown
        // greyed until one is set.
        visible = writable_;
        enabled = enabled && writable_ && HasHandler(command);
        break;
      case cmd::kDelete:
        // Offered only once something carries it out.
        visible = writable_ && HasHandler(command);
        enabled = enabled && visible;
        break;
      case cmd::kExport:
      case cmd::kCopy:
      case cmd::kOpenFile:
      case cmd::kWholeExport:
      case cmd::kCheckDisk: enabled = enabled && HasHandler(command); break;
      default: break;
    }
    action->setVisible(visible);
    action->setEnabled(enabled);
  }
}

void MainWindowActions::FillMenuBar(QMenuBar* bar, int menu_id) const {
  bar->clear();
  const std::vector<ProgramMenuPopup> popups = ProgramMenu(menu_id);
  for (std::size_t i = 0; i < popups.size(); ++i) {
    QMenu* menu = bar->addMenu(popups[i].title);
    for (const ProgramMenuItem& item : popups[i].items) {
      // Items whose number has no action are left out of the menu.
      if (QAction* action = Action(item.command)) menu->addAction(action);
    }
    if (i == 0) {
      // Open, Copy and Paste, which the menu tables do not hold.
      menu->addSeparator();
      for (int command : {cmd::kOpenFile, cmd::kCopy, cmd::kPaste})
        menu->addAction(Action(command));
      menu->addSeparator();
      // Adding an action that the menu already holds moves it to the end, so Exit appears once
      // even if the table lists it.
      menu->addAction(Action(cmd::kExit));
    }
  }
}

QMenu* MainWindowActions::CreateListMenu(QWidget* parent) const {
  auto* menu = new QMenu(parent);
  for (int command : {cmd::kOpenFile, cmd::kCopy, cmd::kPaste}) menu->addAction(Action(command));
  menu->addSeparator();
  for (int command : {cmd::kRefresh, cmd::kExport, cmd::kDelete, cmd::kRename}) {
    menu->addAction(Action(command));
  }
  return menu;
}

QMenu* MainWindowActions::CreateTreeMenu(QWidget* parent) const {
  auto* menu = new QMenu(parent);
  menu->addAction(Action(cmd::kWholeExport));
  return menu;
}

QMenu* MainWindowActions::CreateTrayMenu(int menu_id, QWidget* parent) const {
  const std::vector<ProgramMenuPopup> popups = ProgramMenu(menu_id);
  // Only the first pop-up is used; callers must expect null when the resource has none.
  if (popups.empty()) return nullptr;
  auto* menu = new QMenu(popups.front().title, parent);
  for (const ProgramMenuItem& item : popups.front().items) {
    QAction* action = Action(item.command);
    if (action == nullptr) continue;
    // The action is shared, so this text also shows in every other menu that holds it.
    action->setText(item.text);
    menu->addAction(action);
  }
  return menu;
}

// The command must have an action, and a button should be bound only once: a second binding keeps
// the first, and one click would then trigger both commands.
void MainWindowActions::BindButton(QAbstractButton* button, int command) const {
  QAction* action = Action(command);
  QPointer<QAbstractButton> guarded(button);
  auto sync = [guarded, action] {
    if (guarded == nullptr) return;
    guarded->setText(action->iconText());
    guarded->setEnabled(action->isEnabled());
    // Showing a button without a parent opens it as its own window, so place it in its parent
    // before binding.
    guarded->setVisible(action->isVisible());
    guarded->update();
  };
  connect(action, &QAction::changed, button, sync);
  connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
  // The signal reports later changes only, so the present state is copied once here.
  sync();
}

}  // namespace tovek
