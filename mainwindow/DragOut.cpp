#include "mainwindow/DragOut.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>

#include "widgets/Job.h"

namespace tovek {

DragOut::DragOut(QAbstractItemView* view, Offer offer)
    : QObject(view), view_(view), offer_(std::move(offer)) {
  view->viewport()->installEventFilter(this);
}

Qt::DropAction DragOut::Start() {
  if (view_ == nullptr) return Qt::IgnoreAction;
  QMimeData* data = offer_();
  if (data == nullptr) return Qt::IgnoreAction;
  auto* drag = new QDrag(view_);
  drag->setMimeData(data);
  // The pressed entry's icon goes with the pointer.
  const QIcon icon =
      pressed_.isValid() ? pressed_.data(Qt::DecorationRole).value<QIcon>() : QIcon();
  if (!icon.isNull()) {
    const QSize size = view_->iconSize().isValid() ? view_->iconSize() : QSize(32, 32);
    drag->setPixmap(icon.pixmap(size));
    drag->setHotSpot(QPoint(size.width() / 2, size.height() / 2));
  }
  // A file manager moves files between folders of one file system by
  // default, and may take the staging folder's copies that way: the move
  // takes only those copies, never an entry of the disk.
  return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool DragOut::eventFilter(QObject* watched, QEvent* event) {
  if (view_ == nullptr || watched != view_->viewport()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      pressed_ = press->button() == Qt::LeftButton
                     ? QPersistentModelIndex(view_->indexAt(press->position().toPoint()))
                     : QPersistentModelIndex();
      press_pos_ = press->position().toPoint();
      return false;  // the view selects as usual
    }
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      if (!pressed_.isValid() || !(move->buttons() & Qt::LeftButton)) return false;
      // A press on an entry never draws a rubber band.
      if ((move->position().toPoint() - press_pos_).manhattanLength() <
          QApplication::startDragDistance()) {
        return true;
      }
      // No drag while long work runs.
      if (Job::AnyRunning()) return true;
      Start();
      pressed_ = QPersistentModelIndex();
      return true;
    }
    case QEvent::MouseButtonRelease: pressed_ = QPersistentModelIndex(); return false;
    default: return QObject::eventFilter(watched, event);
  }
}

}  // namespace tovek
