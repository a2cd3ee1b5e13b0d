#include "widgets/IconButton.h"

#include <QDialog>
#include <QEnterEvent>

#include "widgets/ShellIcons.h"

namespace {
constexpr int kIconSize = 32;
}  // namespace

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent) {
  setIconSize(QSize(kIconSize, kIconSize));
}

CButtonST::CButtonST(const QString& text, QWidget* parent) : CButtonST(parent) { setText(text); }

void CButtonST::SetIcon(int resource_id) {
  icon_id_ = resource_id;
  setIcon(AppIcon(resource_id));
  setIconSize(QSize(kIconSize, kIconSize));
  update();
}

void CButtonST::SetColours(const QColor& in, const QColor& out) {
  in_ = in;
  out_ = out;
  ApplyColour(underMouse());
}

void CButtonST::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  ApplyColour(true);
}

void CButtonST::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  ApplyColour(false);
}

void CButtonST::ApplyColour(bool hovered) {
  const QColor colour = hovered ? in_ : out_;
  if (!colour.isValid()) return;
  // Flat, so the colour fills the button the way the owner-drawn one did.
  setFlat(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Button, colour);
  pal.setColor(QPalette::Window, colour);
  setPalette(pal);
}

void MakeOkCancelButtons(QDialog* dialog, CButtonST** ok, CButtonST** cancel) {
  *ok = new CButtonST(dialog);
  (*ok)->setObjectName(QStringLiteral("button1"));
  (*ok)->setDefault(true);
  (*ok)->SetIcon(162);
  *cancel = new CButtonST(dialog);
  (*cancel)->setObjectName(QStringLiteral("button2"));
  (*cancel)->SetIcon(130);
  QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
