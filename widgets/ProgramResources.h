// Texts that live in the program itself rather than in the two language
// tables: string 101 (the system-menu About item), strings 102-106 (the
// status bar's first texts) and the menus 160/167 (main window) and
// 142/168 (notification-area icon).  They do not follow the language file.
#ifndef TOVEK_WIDGETS_PROGRAM_RESOURCES_H_
#define TOVEK_WIDGETS_PROGRAM_RESOURCES_H_

#include <QString>

#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

// Menu IDs.
inline constexpr int kMainMenuChinese = 160;
inline constexpr int kMainMenuEnglish = 167;
inline constexpr int kTrayMenuChinese = 142;
inline constexpr int kTrayMenuEnglish = 168;

// The program's own string table; empty for an unknown ID.
QString ProgramString(int id);

struct ProgramMenuItem {
  int command;   // command ID, delivered as the QAction's data()
  QString text;  // with & mnemonics
};

struct ProgramMenuPopup {
  QString title;
  std::vector<ProgramMenuItem> items;
};

// The pop-ups of a menu resource in order; empty for an unknown ID.
std::vector<ProgramMenuPopup> ProgramMenu(int menu_id);

// Builds a menu bar (or a pop-up menu from the first pop-up) from a menu
// resource.  Every action carries its command ID as data(); callers connect
// the bar's or menu's triggered(QAction*) signal.
void FillMenuBar(QMenuBar* bar, int menu_id);
QMenu* CreatePopupMenu(int menu_id, QWidget* parent);

#endif  // TOVEK_WIDGETS_PROGRAM_RESOURCES_H_
