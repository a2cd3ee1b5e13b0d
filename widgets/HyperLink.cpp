#include "widgets/HyperLink.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
std::function<bool(const QUrl&)>& Opener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}
}  // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 238));
  setPalette(pal);
  setFocusPolicy(Qt::TabFocus);
}

void CHyperLink::SetURL(const QString& url) {
  url_ = QUrl(url);
  setToolTip(url);
}

void CHyperLink::SetLinkText(const QString& text) { setText(text); }

void CHyperLink::SetOpenerForTesting(std::function<bool(const QUrl&)> opener) {
  Opener() = std::move(opener);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  Open();
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    Open();
    return;
  }
  QLabel::keyPressEvent(event);
}

void CHyperLink::Open() {
  if (url_.isEmpty()) return;
  emit Opened(url_);
  if (Opener()) {
    Opener()(url_);
  } else {
    QDesktopServices::openUrl(url_);
  }
}
