// EndSignals: SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C, a closed
// terminal) end the program through its normal end duties instead of
// killing it.  The signal handler only writes a byte to a pipe; the event
// loop reads it and emits EndRequested, so no work runs in the handler.
#ifndef TOVEK_APP_END_SIGNALS_H_
#define TOVEK_APP_END_SIGNALS_H_

#include <QObject>

class QSocketNotifier;

class EndSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; the previous ones come back at destruction.
  // One instance at a time.
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;
  bool Installed() const { return notifier_ != nullptr; }

 signals:
  // Once per signal received, on the thread that owns this object.
  void EndRequested(int signal_number);

 private:
  void OnReadable();
  QSocketNotifier* notifier_ = nullptr;
};

#endif  // TOVEK_APP_END_SIGNALS_H_
