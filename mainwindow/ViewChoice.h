// The file list's view and order as the user last chose them, kept across
// runs in view.ini beside the language file (Datas/), so the same folder
// holds every choice the program remembers.
#ifndef TOVEK_MAINWINDOW_VIEW_CHOICE_H_
#define TOVEK_MAINWINDOW_VIEW_CHOICE_H_

#include <Qt>

namespace tovek {

struct ViewChoice {
  bool details = false;  // the details view; the icon view otherwise
  int sort_column = -1;  // -1: the store's own order
  Qt::SortOrder sort_order = Qt::AscendingOrder;
};

// The remembered choice; the defaults when none was kept or it is not
// understood (a column out of range is the store's order).
ViewChoice ReadViewChoice();
void WriteViewChoice(const ViewChoice& choice);

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_VIEW_CHOICE_H_
