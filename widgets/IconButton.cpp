/*
 * Gives a push button an icon, a background that follows the pointer and a focus frame, and builds
 * the dialogs' OK and Cancel pair. SetColours and the enter and leave events meet in ApplyColour,
 * which writes the chosen colour into the palette.
 */
#include "widgets/IconButton.h"

#include <QDialog>
#include <QEnterEvent>

#include "widgets/FocusFrame.h"
#include "widgets/IconIds.h"
#include "widgets/ShellIcons.h"

namespace {
constexpr int kIconSize = 32;
}  // namespace

tovek::IconButton::IconButton(QWidget* parent) : QPushButton(parent) {
  setIconSize(QSize(kIconSize, kIconSize));
  setFocusPolicy(Qt::TabFocus);
}

tovek::IconButton::IconButton(const QString& text, QWidget* parent) : tovek::IconButton(parent) {
  setText(text);
}

void tovek::IconButton::SetIcon(int resource_id) {
  icon_id_ = resource_id;
  setIcon(AppIcon(resource_id));
  setIconSize(QSize(kIconSize, kIconSize));
  update();
}

void tovek::IconButton::SetColours(const QColor& in, const QColor& out) {
  in_ = in;
  out_ = out;
  // Applied at once, since a pointer already over the button sends no new enter event.
  ApplyColour(underMouse());
}

void tovek::IconButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  ApplyColour(true);
}

void tovek::IconButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  ApplyColour(false);
}

void tovek::IconButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  // Drawn after the base class, which would otherwise paint over the frame.
  PaintFocusFrame(this);
}

void tovek::IconButton::ApplyColour(bool hovered) {
  const QColor colour = hovered ? in_ : out_;
  // A default QColor is invalid, so a button never given colours keeps the style's look.
  if (!colour.isValid()) return;
  // Flat, so the colour fills the button the way the owner-drawn one did.
  setFlat(true);
  // A flat button normally paints no background of its own; this has Qt fill it from the palette.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Button, colour);
  pal.setColor(QPalette::Window, colour);
  setPalette(pal);
}

// dialog becomes the parent of both buttons and deletes them; callers must not.
void MakeOkCancelButtons(QDialog* dialog, tovek::IconButton** ok, tovek::IconButton** cancel) {
  *ok = new tovek::IconButton(dialog);
  (*ok)->setObjectName(QStringLiteral("button1"));
  (*ok)->setDefault(true);
  (*ok)->SetIcon(tovek::kIconOk);
  *cancel = new tovek::IconButton(dialog);
  (*cancel)->setObjectName(QStringLiteral("button2"));
  (*cancel)->SetIcon(tovek::kIconCancel);
  // accept() is virtual, so the click reaches an override such as FolderNameDialog's.
  QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
