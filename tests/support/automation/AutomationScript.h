// A test-only driver for the real program: when the environment variable
// TOVEK_TEST_SCRIPT names a file, its steps are played into the program's
// own windows through ordinary key and mouse events, one step at a time,
// so an end-to-end check can run the program unattended under Xvfb.
// Built only into the test program tovek-scripted; docs/MAIN-WINDOW.md
// lists the steps.
#ifndef TOVEK_TESTS_SUPPORT_AUTOMATION_AUTOMATION_SCRIPT_H_
#define TOVEK_TESTS_SUPPORT_AUTOMATION_AUTOMATION_SCRIPT_H_

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "tests/support/automation/StallProbe.h"

namespace tovek {

class AutomationScript : public QObject {
  Q_OBJECT

 public:
  explicit AutomationScript(const QStringList& steps, QObject* parent = nullptr);
  void Start();

 private:
  // Tries the current step; true when it is done.
  bool RunStep(const QString& step);
  void Tick();
  [[noreturn]] void Fail(const QString& why);

  QStringList steps_;
  int next_ = 0;
  int waited_ticks_ = 0;
  QTimer timer_;
  // Watches the GUI thread from the script's start ("stall" steps).
  StallProbe probe_;
};

// Reads TOVEK_TEST_SCRIPT and starts the script; does nothing when unset.
void StartAutomationScriptFromEnvironment();

}  // namespace tovek

#endif  // TOVEK_TESTS_SUPPORT_AUTOMATION_AUTOMATION_SCRIPT_H_
