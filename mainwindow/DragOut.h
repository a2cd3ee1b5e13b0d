// Dragging entries out of a view of the store onto another program (a
// folder of the desktop's file manager, the desktop): a press on an entry
// followed by a move of the drag distance starts a drag of the selection
// (the press selected the entry when it was not selected) instead of a
// rubber band; a press beside the entries still draws one.  The drag's
// data comes from the offer function, which exports copies when the other
// program asks for the files; those copies are all a drop can take, by
// copy or by move.
#ifndef TOVEK_MAINWINDOW_DRAG_OUT_H_
#define TOVEK_MAINWINDOW_DRAG_OUT_H_

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QMimeData;

namespace tovek {

class DragOut : public QObject {
  Q_OBJECT

 public:
  // offer: the data of a drag of the view's selection now; null for none.
  using Offer = std::function<QMimeData*()>;
  DragOut(QAbstractItemView* view, Offer offer);

  // Starts the drag of the selection now and returns once it is over (the
  // data may still be asked for after that, until the other program has
  // finished with the drop).  The drop action (Qt::IgnoreAction when none
  // took it).
  Qt::DropAction Start();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QAbstractItemView> view_;
  Offer offer_;
  QPersistentModelIndex pressed_;
  QPoint press_pos_;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_DRAG_OUT_H_
