#include "transfers/StagingFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "widgets/MirrorPaths.h"

namespace tovek {

namespace {

const QString kPrefix = QStringLiteral("staging-");
const QString kLockSuffix = QStringLiteral(".lock");

QString DefaultTovekFolder() { return QFileInfo(MirrorPaths::DefaultBase()).absolutePath(); }

// Opens (making it when missing) the lock file of a staging folder; -1
// when it cannot be opened.
int OpenLock(const QString& lock_path) {
  return ::open(QFile::encodeName(lock_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                0600);
}

}  // namespace

StagingFolder::StagingFolder(const QString& tovek_folder)
    : tovek_folder_(tovek_folder.isEmpty() ? DefaultTovekFolder() : tovek_folder) {}

StagingFolder::~StagingFolder() { Remove(); }

void StagingFolder::Remove() {
  if (!Ready()) return;
  QDir(path_).removeRecursively();
  QFile::remove(path_ + kLockSuffix);
  ::close(lock_fd_);
  lock_fd_ = -1;
}

QStringList StagingFolder::Leftovers(const QString& tovek_folder) {
  QStringList gone;
  static const QRegularExpression kName(QStringLiteral("^staging-[0-9]+$"));
  const QDir dir(tovek_folder);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (!kName.match(name).hasMatch()) continue;
    const QString folder = dir.filePath(name);
    const int fd = OpenLock(folder + kLockSuffix);
    if (fd < 0) continue;
    // A lock that can be taken belongs to no living run.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) gone << folder;
    ::close(fd);
  }
  return gone;
}

bool StagingFolder::Create() {
  if (Ready()) return true;
  for (const QString& folder : Leftovers(tovek_folder_)) {
    QDir(folder).removeRecursively();
    QFile::remove(folder + kLockSuffix);
  }
  const QString path =
      tovek_folder_ + '/' + kPrefix + QString::number(QCoreApplication::applicationPid());
  // The lock first: a leftover of this process id would otherwise look gone
  // to another run between the folder and the lock.
  const int fd = OpenLock(path + kLockSuffix);
  if (fd < 0) return false;
  // A folder of this process id left by a run that is gone was removed with
  // the other leftovers above.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !MakePrivateFolder(path)) {
    ::close(fd);
    return false;
  }
  lock_fd_ = fd;
  path_ = path;
  return true;
}

QString StagingFolder::NewBatch() {
  if (!Ready()) return {};
  const QString batch = PathDirectlyInside(path_, QString::number(++batches_));
  if (batch.isEmpty() || ::mkdir(QFile::encodeName(batch).constData(), 0700) != 0) return {};
  return batch;
}

void StagingFolder::RemoveBatch(const QString& batch) {
  if (!Ready() || QFileInfo(batch).absolutePath() != path_) return;
  QDir(batch).removeRecursively();
}

void StagingFolder::Clear() {
  if (!Ready()) return;
  const QDir dir(path_);
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString entry = dir.filePath(name);
    const QFileInfo info(entry);
    if (info.isDir() && !info.isSymLink()) {
      QDir(entry).removeRecursively();
    } else {
      QFile::remove(entry);
    }
  }
}

QString PathDirectlyInside(const QString& folder, const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains('/') || name.contains(QChar(0))) {
    return {};
  }
  return folder + '/' + name;
}

}  // namespace tovek
