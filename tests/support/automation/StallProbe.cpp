#include "tests/support/automation/StallProbe.h"

#include <algorithm>

namespace tovek {

namespace {
// Short against the 50 ms a user notices, long enough not to keep a core busy.
constexpr int kIntervalMs = 2;
}  // namespace

StallProbe::StallProbe(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &StallProbe::Turn);
  clock_.start();
  last_ns_ = clock_.nsecsElapsed();
  timer_.start();
}

void StallProbe::Turn() {
  const qint64 now = clock_.nsecsElapsed();
  longest_ns_ = std::max(longest_ns_, now - last_ns_);
  last_ns_ = now;
}

double StallProbe::TakeLongestGapMs() {
  // The gap running now counts too.
  Turn();
  const double longest = static_cast<double>(longest_ns_) / 1e6;
  longest_ns_ = 0;
  return longest;
}

}  // namespace tovek
