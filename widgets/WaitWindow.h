// The wait window: a small frameless box with the message (label 1022) and,
// when the total is known, a progress bar (1024).  A timer advances the dot
// phase and the bar every two seconds; Finish() closes the window.
#ifndef TOVEK_WIDGETS_WAIT_WINDOW_H_
#define TOVEK_WIDGETS_WAIT_WINDOW_H_

#include <QDialog>
#include <QTimer>

#include "widgets/BusyMath.h"
#include "widgets/LanguageResources.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tovek {
class TransferProgress;
}

namespace tovek {

class WaitWindow : public QDialog {
  Q_OBJECT

 public:
  WaitWindow(quint64 total, const QString& message, QWidget* parent = nullptr);

  // Shows one transfer's own progress instead of the process-wide count:
  // the bar follows progress, a second label names the file being moved,
  // and a Cancel button (cancel_text) asks the transfer to stop, after
  // which the label reads stopping_text.  progress must outlive the window.
  void FollowTransfer(tovek::TransferProgress* progress, const QString& cancel_text,
                      const QString& stopping_text);
  // The bar follows progress (which must outlive the window) instead of
  // the process-wide count; no file name, no Cancel.
  void FollowProgress(tovek::TransferProgress* progress);

  // Advances one tick: next dot phase and the bar from the bytes moved.
  void Tick();
  // Updates the bar and the file name from the followed transfer.
  void Refresh();
  // Fills the bar and closes the window at once (deleted later).
  void Finish();

  QLabel* Label() const { return label_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* FileLabel() const { return file_label_; }
  QPushButton* CancelButton() const { return cancel_; }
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
  QLabel* file_label_ = nullptr;
  QPushButton* cancel_ = nullptr;
  tovek::TransferProgress* progress_ = nullptr;
  QString stopping_text_;
  QTimer ticker_;
  QTimer refresher_;
  int tick_ = 0;
  bool finishing_ = false;
};

}  // namespace tovek

#endif  // TOVEK_WIDGETS_WAIT_WINDOW_H_
