/*
 * Outlines a focused widget with a dotted rectangle in the highlight colour.
 */
#include "widgets/FocusFrame.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace tovek {

void PaintFocusFrame(QWidget* widget) {
  if (!widget->hasFocus()) return;
  QPainter painter(widget);
  QPen pen(widget->palette().color(QPalette::Highlight));
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  // drawRect reaches one pixel past the size, so -2 leaves a one-pixel margin.
  painter.drawRect(widget->rect().adjusted(1, 1, -2, -2));
}

}  // namespace tovek
