#include "widgets/WaitWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "store/TransferCounter.h"
#include "store/TransferProgress.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PathText.h"
#include "widgets/TextIds.h"

namespace {
// The window with a bar, and how much smaller it is without one.
constexpr int kWidth = 370;
constexpr int kHeight = 100;
constexpr int kShrinkLeft = 60, kShrinkRight = 70, kShrinkTop = 20, kShrinkBottom = 20;
// A followed transfer adds a file-name line and a Cancel button.
constexpr int kTransferHeight = 150;
// The bar and the file name follow a transfer this often; the dots keep
// their slower tick.
constexpr int kRefreshMs = 200;
// Room left and right of the file name inside the window.
constexpr int kFileMargin = 40;
}  // namespace

tovek::WaitWindow::WaitWindow(quint64 total, const QString& message, QWidget* parent)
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

  label_ = new QLabel(lang_.Text(tovek::kTextBusyExportingFiles), frame);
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
  connect(&ticker_, &QTimer::timeout, this, &tovek::WaitWindow::Tick);
  ticker_.start();
}

void tovek::WaitWindow::FollowTransfer(tovek::TransferProgress* progress,
                                       const QString& cancel_text, const QString& stopping_text) {
  progress_ = progress;
  stopping_text_ = stopping_text;
  auto* frame_layout = qobject_cast<QVBoxLayout*>(label_->parentWidget()->layout());
  file_label_ = new QLabel(label_->parentWidget());
  file_label_->setObjectName("fileLabel");
  file_label_->setTextFormat(Qt::PlainText);
  cancel_ = new QPushButton(cancel_text, label_->parentWidget());
  cancel_->setObjectName("cancelButton");
  cancel_->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel_);
  frame_layout->insertWidget(1, file_label_);
  frame_layout->addLayout(row);
  setFixedSize(kWidth, kTransferHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  connect(cancel_, &QPushButton::clicked, this, [this] {
    progress_->RequestStop();
    cancel_->setEnabled(false);
    message_ = stopping_text_;
    label_->setText(message_);
  });
  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &tovek::WaitWindow::Refresh);
  refresher_.start();
  Refresh();
}

void tovek::WaitWindow::FollowProgress(tovek::TransferProgress* progress) {
  progress_ = progress;
  refresher_.setInterval(kRefreshMs);
  connect(&refresher_, &QTimer::timeout, this, &tovek::WaitWindow::Refresh);
  refresher_.start();
}

void tovek::WaitWindow::Refresh() {
  if (finishing_ || progress_ == nullptr) return;
  if (total_ != 0) bar_->setValue(tovek::BusyBarPosition(progress_->BytesDone(), scale_));
  if (file_label_ == nullptr) return;
  // The file's name; the whole path is in the tooltip.
  const QString path = QString::fromStdString(progress_->CurrentFile());
  const QString name = tovek::LastPathComponent(path);
  file_label_->setText(
      QFontMetrics(file_label_->font()).elidedText(name, Qt::ElideMiddle, kWidth - kFileMargin));
  file_label_->setToolTip(PlainToolTip(path));
}

void tovek::WaitWindow::Tick() {
  if (finishing_) return;
  ++tick_;
  label_->setText(tovek::BusyLabel(message_, tick_));
  if (total_ != 0) {
    const quint64 moved =
        progress_ != nullptr ? progress_->BytesDone() : tovek::TransferredBytes().load();
    bar_->setValue(tovek::BusyBarPosition(moved, scale_));
  }
}

void tovek::WaitWindow::Finish() {
  if (finishing_) return;
  finishing_ = true;
  ticker_.stop();
  refresher_.stop();
  bar_->setValue(scale_.range);
  // Off the screen at once: whatever comes next (a message, the main
  // window) must not appear under a wait window with nothing left to wait
  // for, nor be blocked by its modality.
  close();
}
