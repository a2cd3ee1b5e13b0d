// The one runner of jobs: shows a job in the wait window (WaitWindow)
// with its progress and, when it may be stopped, the file at hand and a
// Cancel button, while the GUI thread keeps handling events.
#ifndef TOVEK_WIDGETS_JOB_RUNNER_H_
#define TOVEK_WIDGETS_JOB_RUNNER_H_

#include <QString>

#include <utility>

#include "store/Status.h"
#include "widgets/Job.h"

namespace tovek {

// On the GUI thread: starts job and returns once it has finished and its
// wait window is gone, so that whatever the caller shows next is not
// under it.  While another job runs it runs nothing: it says so to the
// user and returns the refusal.
Status RunJob(Job& job);

// Runs work() as a job under a wait window with message and no Cancel;
// work must not touch widgets.  Its results travel through what it
// captures.
template <class F>
Status RunInJob(const QString& message, F&& work) {
  Job job(message, [&work](Job&) { work(); });
  return RunJob(job);
}

}  // namespace tovek

#endif  // TOVEK_WIDGETS_JOB_RUNNER_H_
