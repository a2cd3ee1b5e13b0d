// The application object: the road from process start to the main window
// and back, in a fixed order (language, single instance, icons, splash,
// drive, password, opening the store, main window).  One per process; the
// engine and the disk library come from main so tests can hand in their own.
#ifndef TOVEK_APP_TOVEK_APP_H_
#define TOVEK_APP_TOVEK_APP_H_

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

#include "widgets/LanguageResources.h"

class CTovekDlg;
class QLocalServer;

namespace tovek {
class DiskLibrary;
class StoreEngine;
}  // namespace tovek

class CTovekApp : public QObject {
  Q_OBJECT

 public:
  CTovekApp(tovek::StoreEngine* engine, tovek::DiskLibrary* disks, QObject* parent = nullptr);
  ~CTovekApp() override;

  // Runs the whole start-up and the main window.  The process's exit
  // status: 0 after the window, a cancel or a hand-over to the running
  // copy; 1 when the drive dialog chose no disk.
  int InitInstance();

  // Single instance: true when another copy of the program (same user)
  // answered; it has been asked to show its main window.
  static bool HandOverToRunningInstance(const QString& server_name);
  // Starts listening for later copies; false when the name is taken.
  bool StartInstanceServer(const QString& server_name);
  // The per-user name of the hand-over channel.
  static QString InstanceServerName();

  CTovekDlg* MainWindow() const;
  // Splash time (3000 ms); tests shorten it.
  void SetSplashMs(int ms) { splash_ms_ = ms; }
  // Where the main window keeps its mirror; empty for the default.
  void SetMirrorBase(const QString& base) { mirror_base_ = base; }
  // Called once in InitInstance before the first window opens; a test
  // build uses it to start its driver.  Empty in the shipped program.
  void SetStartHook(std::function<void()> hook) { start_hook_ = std::move(hook); }

 private:
  void OnHandOverConnection();

  tovek::StoreEngine* engine_;
  tovek::DiskLibrary* disks_;
  LanguageResources lang_;
  QLocalServer* server_ = nullptr;
  QPointer<CTovekDlg> main_window_;
  int splash_ms_ = 3000;
  QString mirror_base_;
  std::function<void()> start_hook_;
};

// What a second copy sends to the first: the notification icon's double
// click (show the hidden main window).
inline constexpr char kShowRequest[] = "show\n";

#endif  // TOVEK_APP_TOVEK_APP_H_
