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
#include <memory>
#include <utility>

#include "widgets/LanguageResources.h"

class QLocalServer;

namespace tovek {
class DiskHold;
class DiskLibrary;
class MainWindow;
class StoreEngine;
}  // namespace tovek

namespace tovek {

class TovekApp : public QObject {
  Q_OBJECT

 public:
  TovekApp(tovek::StoreEngine* engine, tovek::DiskLibrary* disks, QObject* parent = nullptr);
  ~TovekApp() override;

  // Runs the whole start-up and the main window.  The process's exit
  // status: 0 after the window, a cancel or a hand-over to the running
  // copy; 1 when the drive dialog chose no disk.
  int InitInstance();

  // Single instance: true when another copy of the program (same user)
  // answered; it has been asked to show its main window.
  static bool HandOverToRunningInstance(const QString& server_name, int wait_ms = 2000);
  enum class InstanceServer { kListening, kOtherRuns, kFailed };
  // Starts listening for later copies.  A copy that answers on the name
  // keeps it (kOtherRuns); a socket file nobody answers on is left by a
  // copy that ended without removing it, and is replaced.
  InstanceServer StartInstanceServer(const QString& server_name);
  // The per-user path of the hand-over socket: in the user's runtime
  // folder, or else in a folder of the user's own that nobody else may
  // enter (mode 0700, made when missing).  Empty when neither is there.
  static QString InstanceServerName();

  tovek::MainWindow* MainWindow() const;
  // Why the store opened for browsing and export only (the disk is in use
  // by another program, or the store is damaged); empty when writable.
  QString ReadOnlyReason() const { return read_only_reason_; }
  // Ends the program through its normal end duties (a signal asks this):
  // the main window ends (saving, closing the log, wiping the mirror) as
  // soon as no work runs; a dialog before it is cancelled.
  void RequestEnd();
  // Splash time (3000 ms); tests shorten it.
  void SetSplashMs(int ms) { splash_ms_ = ms; }
  // Where the main window keeps its mirror; empty for the default.
  void SetMirrorBase(const QString& base) { mirror_base_ = base; }
  // Called once in InitInstance before the first window opens; a test
  // build uses it to start its driver.  Empty in the shipped program.
  void SetStartHook(std::function<void()> hook) { start_hook_ = std::move(hook); }

 private:
  void OnHandOverConnection();
  // Takes the disk for the session; false when the program must end.
  bool HoldDisk(const std::string& device_path);

  tovek::StoreEngine* engine_;
  tovek::DiskLibrary* disks_;
  LanguageResources lang_;
  QLocalServer* server_ = nullptr;
  QPointer<tovek::MainWindow> main_window_;
  int splash_ms_ = 3000;
  QString mirror_base_;
  std::function<void()> start_hook_;
  std::unique_ptr<tovek::DiskHold> hold_;
  QString read_only_reason_;
  bool end_requested_ = false;
};

}  // namespace tovek

// What a second copy sends to the first: the notification icon's double
// click (show the hidden main window).
inline constexpr char kShowRequest[] = "show\n";

#endif  // TOVEK_APP_TOVEK_APP_H_
