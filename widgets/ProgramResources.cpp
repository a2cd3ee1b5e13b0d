/*
 * Holds the built-in texts and menus as tables in code and turns the menus into Qt widgets.
 * ProgramMenu describes a menu as plain data; the two builders read that data and make one QAction
 * for each item, storing the command number in it. A triggered action is therefore recognised by
 * its number and not by its text, which differs between languages.
 */
#include "widgets/ProgramResources.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "widgets/CommandIds.h"

namespace {

using namespace tovek::cmd;

// The literals hold UTF-8 bytes, so they are decoded explicitly.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

void AddActions(QMenu* menu, const ProgramMenuPopup& popup) {
  for (const ProgramMenuItem& item : popup.items) {
    QAction* action = menu->addAction(item.text);
    action->setData(item.command);
  }
}

}  // namespace

QString ProgramString(int id) {
  switch (id) {
    case 101: return U("关于本程序...");
    case 102: return U("就绪");
    case 103: return U("名称");
    case 104: return U("大小");
    case 105: return U("剩余空间：");
    case 106: return U("0 B");
    default: return {};
  }
}

std::vector<ProgramMenuPopup> ProgramMenu(int menu_id) {
  switch (menu_id) {
    case kMainMenuChinese:
      return {{U("文件操作(&F)"),
               {{kRefresh, U("刷新(&F)")},
                {kExport, U("导出文件(&O)")},
                {kBack, U("后退(&B)")},
                {kNewFolder, U("新建文件夹(&N)")},
                {kImport, U("导入(&I)")},
                {kDelete, U("删除(&D)")},
                {kRename, U("重命名(&M)")}}},
              {U("U盘操作(&A)"),
               {{kWholeExport, U("全盘导出(&O)")}, {kCheckDisk, U("检查磁盘(&C)")}}},
              {U("语言-Language(&L)"), {{kChinese, U("中文(&C)")}, {kEnglish, U("英文(&E)")}}},
              {U("帮助(&H)"), {{kAbout, U("关于(&A)...")}}}};
    // Same commands in the same order as the Chinese menu, so a handler that reads data() serves
    // both.
    case kMainMenuEnglish:
      return {{U("&File"),
               {{kRefresh, U("&Refresh")},
                {kExport, U("&Export...")},
                {kBack, U("&Back")},
                {kNewFolder, U("&New Folder...")},
                {kImport, U("&Import...")},
                {kDelete, U("&Delete...")},
                {kRename, U("Rena&me")}}},
              {U("&Disk"), {{kWholeExport, U("Export &All...")}, {kCheckDisk, U("&Check Disk")}}},
              {U("语言-Language(&L)"), {{kChinese, U("&Chinese")}, {kEnglish, U("&English")}}},
              {U("&Help"), {{kAbout, U("&About")}}}};
    case kTrayMenuChinese:
      return {{U("右下标"),
               {{kShowWindow, U("显示主界面(&S)")},
                {kHideWindow, U("隐藏主界面(&H)")},
                {kExit, U("退出程序(&E)")}}}};
    case kTrayMenuEnglish:
      return {{U("Right(&R)"),
               {{kShowWindow, U("&Show Window")},
                {kHideWindow, U("&Hide Window")},
                {kExit, U("E&xit")}}}};
    // With an unknown ID FillMenuBar leaves the bar empty and CreatePopupMenu returns null.
    default: return {};
  }
}

void FillMenuBar(QMenuBar* bar, int menu_id) {
  // Without this a second call, as after a language switch, would append its menus to the earlier
  // ones.
  bar->clear();
  for (const ProgramMenuPopup& popup : ProgramMenu(menu_id)) {
    AddActions(bar->addMenu(popup.title), popup);
  }
}

QMenu* CreatePopupMenu(int menu_id, QWidget* parent) {
  // Just the first pop-up is used: 142 gives the whole icon menu, while 160 would give its file
  // menu alone.
  const std::vector<ProgramMenuPopup> popups = ProgramMenu(menu_id);
  if (popups.empty()) return nullptr;
  // A non-null parent owns the menu; with a null parent the caller must delete it.
  auto* menu = new QMenu(popups.front().title, parent);
  AddActions(menu, popups.front());
  return menu;
}
