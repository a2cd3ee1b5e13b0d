// Push button with a 32 x 32 icon beside its text and its own background
// colours for the pointer over it and away from it.  It takes the focus
// from the keyboard only (Tab), as a toolbar button does, and shows it
// with a frame.
#ifndef TOVEK_WIDGETS_ICON_BUTTON_H_
#define TOVEK_WIDGETS_ICON_BUTTON_H_

#include <QColor>
#include <QPushButton>

class QDialog;

namespace tovek {

class IconButton : public QPushButton {
  Q_OBJECT

 public:
  explicit IconButton(QWidget* parent = nullptr);
  IconButton(const QString& text, QWidget* parent = nullptr);

  // One of the program's icons (AppIcon), drawn 32 x 32.
  void SetIcon(int resource_id);
  // Background with the pointer over the button (in) and away (out).
  void SetColours(const QColor& in, const QColor& out);

  int IconId() const { return icon_id_; }
  QColor ColourIn() const { return in_; }
  QColor ColourOut() const { return out_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyColour(bool hovered);

  int icon_id_ = 0;
  QColor in_;
  QColor out_;
};

}  // namespace tovek

// The OK (icon kIconOk, default) and Cancel (icon kIconCancel) pair of the dialogs,
// wired to accept() and reject() (which dialogs may override).  Placing
// them is left to each dialog.
void MakeOkCancelButtons(QDialog* dialog, tovek::IconButton** ok, tovek::IconButton** cancel);

#endif  // TOVEK_WIDGETS_ICON_BUTTON_H_
