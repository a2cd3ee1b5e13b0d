// A command that must not start again while it runs (a nested event loop of
// a dialog or wait window can deliver the same command once more) keeps a
// flag and holds a ReentryGuard on it for the length of the call:
//
//   const tovek::ReentryGuard guard(&running_);
//   if (!guard) return;
//
// The guard sets the flag when it was clear and clears it again when it
// goes, on every way out of the call; a guard that found the flag set
// leaves it alone, so the outer call still counts as running.
#ifndef TOVEK_WIDGETS_REENTRY_GUARD_H_
#define TOVEK_WIDGETS_REENTRY_GUARD_H_

namespace tovek {

class ReentryGuard {
 public:
  explicit ReentryGuard(bool* running) : flag_(*running ? nullptr : running) {
    if (flag_ != nullptr) *flag_ = true;
  }
  ~ReentryGuard() {
    if (flag_ != nullptr) *flag_ = false;
  }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

  // False when the call was already running: the caller returns at once.
  explicit operator bool() const { return flag_ != nullptr; }

 private:
  bool* flag_;
};

}  // namespace tovek

#endif  // TOVEK_WIDGETS_REENTRY_GUARD_H_
