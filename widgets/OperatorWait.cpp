#include "widgets/OperatorWait.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "store/TransferCounter.h"

namespace {
// The window with a bar, and how much smaller it is without one.
constexpr int kWidth = 370;
constexpr int kHeight = 100;
constexpr int kShrinkLeft = 60, kShrinkRight = 70, kShrinkTop = 20, kShrinkBottom = 20;
constexpr int kInitialLabelId = 29501;
}  // namespace

COperatorWait::COperatorWait(quint64 total, const QString& message, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      total_(total),
      message_(message),
      scale_(tovek::BusyScaleFor(total)) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Nothing else may be clicked while the work runs.
  setWindowModality(Qt::ApplicationModal);
  lang_.Load();

  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame->setLineWidth(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  label_ = new QLabel(lang_.Text(kInitialLabelId), frame);
  label_->setObjectName("label1022");
  bar_ = new QProgressBar(frame);
  bar_->setObjectName("bar1024");
  bar_->setRange(0, scale_.range);
  bar_->setValue(0);
  bar_->setTextVisible(false);

  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(label_);
  layout->addWidget(bar_);

  int box_width = kWidth;
  int box_height = kHeight;
  if (total_ == 0) {
    bar_->hide();
    box_width -= kShrinkLeft + kShrinkRight;
    box_height -= kShrinkTop + kShrinkBottom;
    label_->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(8, 8, 8, 8);
  }
  setFixedSize(box_width, box_height);
  label_->setText(tovek::BusyLabel(message_, 0));

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  ticker_.setInterval(tovek::kBusyTickMs);
  connect(&ticker_, &QTimer::timeout, this, &COperatorWait::Tick);
  ticker_.start();
}

void COperatorWait::Tick() {
  if (finishing_) return;
  ++tick_;
  label_->setText(tovek::BusyLabel(message_, tick_));
  if (total_ != 0) {
    bar_->setValue(tovek::BusyBarPosition(tovek::TransferredBytes().load(), scale_));
  }
}

void COperatorWait::Finish() {
  if (finishing_) return;
  finishing_ = true;
  ticker_.stop();
  bar_->setValue(scale_.range);
  // Off the screen at once: whatever comes next (a message, the main
  // window) must not appear under a wait window with nothing left to wait
  // for, nor be blocked by its modality.
  close();
}
