/*
 * Finds the folders where browsing may start, the home folder first and then the mounted volumes
 * that are not removable. The short SaveTargetRoots and ImportSourceRoots gather the volumes from
 * QStorageInfo and pass them to the long ones, which do the filtering. Saving also drops read-only
 * volumes, while importing keeps them and drops excluded places instead.
 */
#include "transfers/LocalVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <string>

#include "store/PathNames.h"

namespace tovek {

namespace {

// Gives an empty string when the file cannot be opened; trimming takes off the newline, so the
// result compares equal to "1".
QString ReadFirstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readLine()).trimmed();
}

}  // namespace

// For "/dev/sda1" the sysfs entry resolves to a folder ending in "/sda/sda1". That one holds
// "partition", so "removable" is read from "/sda" above it. False also covers what cannot be told,
// so network and virtual volumes stay on offer.
bool IsRemovableDevice(const QString& device, const QString& sysfs_root) {
  if (!device.startsWith('/')) return false;  // not a block device
  // /dev/disk/by-label/x and /dev/mapper/y are links to the kernel name.
  QString name = QFileInfo(device).fileName();
  const QFileInfo info(device);
  if (info.isSymLink()) name = QFileInfo(info.canonicalFilePath()).fileName();
  const QString entry = sysfs_root + QStringLiteral("/class/block/") + name;
  const QString real = QFileInfo(entry).canonicalFilePath();
  if (real.isEmpty()) return false;  // unknown to sysfs: not a disk of the bus
  // Tested before the flag, because USB hard disks often report 0 in "removable".
  if (real.contains(QStringLiteral("/usb"))) return true;
  // A partition's own folder has no "removable"; its disk's folder has.
  QString disk = real;
  if (QFileInfo::exists(real + QStringLiteral("/partition"))) disk = QFileInfo(real).path();
  return ReadFirstLine(disk + QStringLiteral("/removable")) == QLatin1String("1");
}

QStringList SaveTargetRoots(const QString& home, const std::vector<MountedVolume>& volumes,
                            const QString& sysfs_root) {
  QStringList roots;
  // cleanPath drops a trailing slash, so a volume mounted at the home folder is not listed twice.
  if (!home.isEmpty() && QFileInfo(home).isDir()) roots << QDir::cleanPath(home);
  for (const MountedVolume& v : volumes) {
    const QString root = QDir::cleanPath(v.root);
    // Files mounted over files (containers do that) are not folders.
    if (v.read_only || root.isEmpty() || !QFileInfo(root).isDir()) continue;
    if (IsRemovableDevice(v.device, sysfs_root)) continue;
    if (!roots.contains(root)) roots << root;
  }
  return roots;
}

QStringList SaveTargetRoots() {
  std::vector<MountedVolume> volumes;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    if (!s.isValid() || !s.isReady()) continue;
    volumes.push_back({s.rootPath(), QString::fromLocal8Bit(s.device()), s.isReadOnly()});
  }
  return SaveTargetRoots(QDir::homePath(), volumes, QStringLiteral("/sys"));
}

// Compares text only, so both sides must be written the same way, without "..".
bool IsInsideAny(const QString& path, const QStringList& excluded) {
  for (const QString& e : excluded) {
    // An empty entry would turn into the prefix "/" and exclude every absolute path.
    if (e.isEmpty()) continue;
    if (path == e) return true;
    // The slash keeps "/mnt/disk" from matching "/mnt/disk2"; "/" has its own already, and "//"
    // would match nothing.
    const QString prefix = e.endsWith('/') ? e : e + '/';
    if (path.startsWith(prefix)) return true;
  }
  return false;
}

QStringList ImportSourceRoots(const QString& home, const std::vector<MountedVolume>& volumes,
                              const QString& sysfs_root, const QStringList& excluded) {
  QStringList roots;
  auto offer = [&](const QString& path) {
    const QString root = QDir::cleanPath(path);
    if (root.isEmpty() || !QFileInfo(root).isDir() || roots.contains(root)) return;
    const QString real = QFileInfo(root).canonicalFilePath();
    // Drops a root that lies inside an excluded place. A root that merely contains one stays, and
    // OfferedEntries leaves the excluded part out of the listing.
    if (IsInsideAny(root, excluded) || IsInsideAny(real, excluded)) return;
    roots << root;
  };
  if (!home.isEmpty()) offer(home);
  for (const MountedVolume& v : volumes) {
    if (IsRemovableDevice(v.device, sysfs_root)) continue;
    offer(v.root);
  }
  return roots;
}

QStringList ImportSourceRoots(const QStringList& excluded) {
  std::vector<MountedVolume> volumes;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
    if (!s.isValid() || !s.isReady()) continue;
    volumes.push_back({s.rootPath(), QString::fromLocal8Bit(s.device()), s.isReadOnly()});
  }
  return ImportSourceRoots(QDir::homePath(), volumes, QStringLiteral("/sys"), excluded);
}

// at_top tells about the returned parent, not about path, and may be null.
QString ParentFolder(const QString& path, bool* at_top) {
  const std::string before = SplitLastPathComponent(path.toStdString()).parent;
  const QString parent = before.empty() ? QStringLiteral("/") : QString::fromStdString(before);
  if (at_top) *at_top = parent == QLatin1String("/");
  return parent;
}

QString JoinLocalPath(const QString& folder, const QString& name) {
  // Joining "/" and "etc" gives "/etc", not "//etc".
  if (folder.endsWith('/')) return folder + name;
  return folder + '/' + name;
}

}  // namespace tovek
