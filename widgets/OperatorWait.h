// The wait window: a small frameless box with the message (label 1022) and,
// when the total is known, a progress bar (1024).  A timer advances the dot
// phase and the bar every two seconds; Finish() closes the window.
#ifndef TOVEK_WIDGETS_OPERATOR_WAIT_H_
#define TOVEK_WIDGETS_OPERATOR_WAIT_H_

#include <QDialog>
#include <QTimer>

#include "widgets/BusyMath.h"
#include "widgets/LanguageResources.h"

class QLabel;
class QProgressBar;

class COperatorWait : public QDialog {
  Q_OBJECT

 public:
  COperatorWait(quint64 total, const QString& message, QWidget* parent = nullptr);

  // Advances one tick: next dot phase and the bar from TransferredBytes.
  void Tick();
  // Fills the bar and closes the window at once (deleted later).
  void Finish();

  QLabel* Label() const { return label_; }
  QProgressBar* Bar() const { return bar_; }
  quint64 Total() const { return total_; }
  const tovek::BusyScale& Scale() const { return scale_; }
  bool Finishing() const { return finishing_; }
  int TickCount() const { return tick_; }

 private:
  LanguageResources lang_;
  quint64 total_;
  QString message_;
  tovek::BusyScale scale_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QTimer ticker_;
  int tick_ = 0;
  bool finishing_ = false;
};

#endif  // TOVEK_WIDGETS_OPERATOR_WAIT_H_
