// The start picture: a borderless window of exactly the picture's size,
// centred on the screen.  Unlike a sleeping start-up thread, ShowFor keeps
// the event loop running for its time, so the window paints and the
// desktop does not see a hung program.
#ifndef TOVEK_APP_SPLASH_WINDOW_H_
#define TOVEK_APP_SPLASH_WINDOW_H_

#include <QPixmap>
#include <QWidget>

#include "widgets/LanguageResources.h"

namespace tovek {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  SplashWindow();

  // Centres the window on the primary screen.
  void CentreOnScreen();
  const QPixmap& Picture() const { return picture_; }

  // Builds, centres and shows the splash, runs the event loop for ms
  // milliseconds, then destroys it.  Start-up calls it with 3000.
  static void ShowFor(int ms);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LanguageResources lang_;
  QPixmap picture_;
};

}  // namespace tovek

inline constexpr int kSplashMs = 3000;

#endif  // TOVEK_APP_SPLASH_WINDOW_H_
