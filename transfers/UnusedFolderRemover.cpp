/*
 * Deletes folders after a quiet period, judged by inotify events from the directories in them.
 * Events are read when the descriptor becomes readable and again before each check;
 * folder_of_watch_ leads from an event's watch number to the entry in folders_, whose open count
 * and quiet time it updates. A repeating timer, running only while folders wait, decides which of
 * them go.
 */
#include "transfers/UnusedFolderRemover.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>

namespace tovek {

namespace {

constexpr uint32_t kUse = IN_OPEN | IN_ACCESS | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
// Quiet time passes without any event, so it has to be polled for.
constexpr int kCheckMs = 250;

}  // namespace

UnusedFolderRemover::UnusedFolderRemover(int quiet_ms, int longest_ms, QObject* parent)
    : QObject(parent), quiet_ms_(quiet_ms), longest_ms_(longest_ms) {
  // Non-blocking, because ReadEvents reads until nothing is left and would otherwise hang on its
  // last read. If this fails, fd_ stays negative and each folder given is removed at once.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnusedFolderRemover::ReadEvents);
  }
  check_.setInterval(kCheckMs);
  connect(&check_, &QTimer::timeout, this, &UnusedFolderRemover::RemoveQuietOnes);
}

UnusedFolderRemover::~UnusedFolderRemover() {
  for (const QString& folder : folders_.keys()) Remove(folder);
  if (fd_ >= 0) ::close(fd_);
}

void UnusedFolderRemover::RemoveWhenUnused(const QString& folder) {
  if (folder.isEmpty() || folders_.contains(folder)) return;
  Watched watched;
  QStringList dirs = {folder};
  // An inotify watch does not reach into subfolders, so they are listed here to get watches of
  // their own.
  QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) dirs << it.next();
  for (const QString& dir : dirs) {
    const int wd = fd_ < 0 ? -1
                           : ::inotify_add_watch(fd_, QFile::encodeName(dir).constData(),
                                                 kUse | IN_DONT_FOLLOW | IN_ONLYDIR);
    if (wd < 0) {
      for (int w : watched.watches) ::inotify_rm_watch(fd_, w);
      QDir(folder).removeRecursively();
      return;
    }
    watched.watches << wd;
    folder_of_watch_.insert(wd, folder);
  }
  watched.since_use.start();
  watched.since_given.start();
  folders_.insert(folder, watched);
  check_.start();
}

QStringList UnusedFolderRemover::Waiting() const { return folders_.keys(); }

void UnusedFolderRemover::ReadEvents() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length with their name field. Stepping on before the continue below keeps
      // an event without a waiting folder from being read again for ever.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto it = folders_.find(folder_of_watch_.value(event->wd));
      if (it == folders_.end()) continue;
      if (event->mask & IN_OPEN) ++it->open;
      // A file opened before its watch existed sends a close without an open, so the count stops
      // at 0.
      if ((event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && it->open > 0) --it->open;
      it->since_use.start();
    }
  }
}

namespace {

// Whether any process holds a file or folder below folder open (one opened
// before the folder was watched, which inotify never told).
bool OpenBelow(const QString& folder) {
  // The slash keeps /a/1 from matching /a/12/file.
  const QString prefix = folder + '/';
  QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (procs.hasNext()) {
    const QString proc = procs.next();
    QDirIterator fds(proc + QStringLiteral("/fd"), QDir::AllEntries | QDir::System);
    while (fds.hasNext()) {
      const QString target = QFile::symLinkTarget(fds.next());
      if (target.startsWith(prefix) || target == folder) return true;
    }
  }
  return false;
}

}  // namespace

void UnusedFolderRemover::RemoveQuietOnes() {
  ReadEvents();
  for (const QString& folder : folders_.keys()) {
    Watched& w = folders_[folder];
    bool quiet = w.open == 0 && w.since_use.elapsed() >= quiet_ms_;
    // Looking through /proc is costly, so it is done only once the counts look quiet.
    if (quiet && OpenBelow(folder)) {
      quiet = false;
      w.since_use.start();
    }
    // The longest wait wins over use: with the default 600000 ms, a folder goes ten minutes after
    // it was given even if w.open is still 2.
    if (quiet || w.since_given.elapsed() >= longest_ms_) Remove(folder);
  }
  if (folders_.isEmpty()) check_.stop();
}

void UnusedFolderRemover::Remove(const QString& folder) {
  const Watched watched = folders_.take(folder);
  // The watches go first, so that the deletion below does not raise events of its own.
  for (int wd : watched.watches) {
    ::inotify_rm_watch(fd_, wd);
    folder_of_watch_.remove(wd);
  }
  QDir(folder).removeRecursively();
}

}  // namespace tovek
