#include "app/SplashWindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "widgets/IconIds.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

tovek::SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(AppPicture(tovek::kPictureSplash)) {
  lang_.Load();
  // The title names the window for the desktop; it has no caption to show.
  setWindowTitle(lang_.Text(tovek::kTextSplashTitle));
  setCursor(Qt::UpArrowCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(picture_.size());
}

void tovek::SplashWindow::CentreOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void tovek::SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void tovek::SplashWindow::ShowFor(int ms) {
  tovek::SplashWindow splash;
  splash.CentreOnScreen();
  splash.show();
  splash.repaint();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Input goes nowhere meanwhile: there is nothing to click yet.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}
