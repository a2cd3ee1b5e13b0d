#include "widgets/MirrorPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "widgets/PathText.h"

namespace tovek {

MirrorPaths::MirrorPaths(const QString& base, const QString& device_path)
    : base_(base), root_name_(RootName(device_path)) {
  while (base_.size() > 1 && base_.endsWith('/')) base_.chop(1);
}

QString MirrorPaths::GetMirrorPath(MirrorKind kind) const {
  switch (kind) {
    case MirrorKind::kMirrorBase: return base_;
    case MirrorKind::kMirrorRoot: return base_ + '/' + root_name_;
    case MirrorKind::kConfigFolder: return base_ + QStringLiteral("/CONFIG");
  }
  return base_;
}

QString MirrorPaths::DefaultBase() {
  QString parent;
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
      QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).isDir()) {
    parent = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
  if (parent.isEmpty()) {
    parent = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  }
  if (parent.isEmpty()) parent = QDir::homePath() + QStringLiteral("/.cache");
  return parent + QStringLiteral("/tovek/NORVALEDATA");
}

QString MirrorPaths::RootName(const QString& device_path) {
  QString path = device_path;
  while (path.endsWith('/')) path.chop(1);
  QString name = LastPathComponent(path);
  // "." and ".." would point the mirror root at the base or above it.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    return QStringLiteral("disk");
  }
  return name;
}

bool MakePrivateFolder(const QString& path) {
  QFileInfo info(path);
  QFileInfo parent_info(info.absolutePath());
  // Folders are made with mode 0700 from the start, so there is no moment
  // in which another user could list them.
  if (!parent_info.exists()) {
    QDir().mkpath(parent_info.absolutePath());
    ::mkdir(QFile::encodeName(parent_info.absoluteFilePath()).constData(), 0700);
  }
  const QByteArray native = QFile::encodeName(info.absoluteFilePath());
  ::mkdir(native.constData(), 0700);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return false;
  }
  ::chmod(native.constData(), 0700);
  // Our own "tovek" folder above it is closed too, so the folder names of
  // the mirrors are not listed to others either.
  if (parent_info.fileName() == QLatin1String("tovek")) {
    const QByteArray parent = QFile::encodeName(parent_info.absoluteFilePath());
    if (::lstat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      ::chmod(parent.constData(), 0700);
    }
  }
  return true;
}

}  // namespace tovek
