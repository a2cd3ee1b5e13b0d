#include "app/SplashWindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "widgets/ShellIcons.h"

namespace {
constexpr int kPicture = 129;
constexpr int kTitleId = 40901;
}  // namespace

CSplashWindow::CSplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(AppPicture(kPicture)) {
  lang_.Load();
  // The title names the window for the desktop; it has no caption to show.
  setWindowTitle(lang_.Text(kTitleId));
  setCursor(Qt::UpArrowCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(picture_.size());
}

void CSplashWindow::CentreOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void CSplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void CSplashWindow::ShowFor(int ms) {
  CSplashWindow splash;
  splash.CentreOnScreen();
  splash.show();
  splash.repaint();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Input goes nowhere meanwhile: there is nothing to click yet.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}
