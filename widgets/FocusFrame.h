// The frame a widget of this program draws around itself while it has the
// keyboard focus, so a button or a link reached with Tab shows it whatever
// the desktop's style draws.
#ifndef TOVEK_WIDGETS_FOCUS_FRAME_H_
#define TOVEK_WIDGETS_FOCUS_FRAME_H_

class QWidget;

namespace tovek {

// Draws the frame on widget when it has the focus; call at the end of its
// paintEvent.
void PaintFocusFrame(QWidget* widget);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_FOCUS_FRAME_H_
