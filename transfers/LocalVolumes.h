// The computer's side of the save-to dialog: which folders its drive box
// offers, how Back climbs, and how names join to folders.
#ifndef TOVEK_TRANSFERS_LOCAL_VOLUMES_H_
#define TOVEK_TRANSFERS_LOCAL_VOLUMES_H_

#include <QString>
#include <QStringList>
#include <vector>

namespace tovek {

struct MountedVolume {
  QString root;    // mount point
  QString device;  // source device, e.g. /dev/sda2 (may be empty)
  bool read_only = false;
};

// True when the block device (a partition or a whole disk) is removable or
// sits on the USB bus, according to sysfs under sysfs_root.
bool IsRemovableDevice(const QString& device, const QString& sysfs_root);

// The drive box of the save-to dialog: home first, then each writable
// mounted volume that is not removable (the private area's own disk is
// removable, so it never appears), without repeats.
QStringList SaveTargetRoots(const QString& home, const std::vector<MountedVolume>& volumes,
                            const QString& sysfs_root);
// The same from the running system (QStorageInfo, /sys).
QStringList SaveTargetRoots();

// The drive box of the file picker: home first, then each mounted volume
// that is not removable (read-only ones too: the picker only reads), without
// repeats, leaving out every root that is one of the excluded paths or lies
// inside one (the disk being worked on, the local mirror).
QStringList ImportSourceRoots(const QString& home, const std::vector<MountedVolume>& volumes,
                              const QString& sysfs_root, const QStringList& excluded);
// The same from the running system.
QStringList ImportSourceRoots(const QStringList& excluded);

// True when path is one of the folders or files in excluded or lies below
// one.  Both sides are compared as written; callers pass resolved paths.
bool IsInsideAny(const QString& path, const QStringList& excluded);

// The folder above path; "/" is the top and stays "/".  *at_top tells
// whether the answer is "/", where Back goes out of use.
QString ParentFolder(const QString& path, bool* at_top);

// folder + "/" + name, without doubling the "/" of the root.
QString JoinLocalPath(const QString& folder, const QString& name);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_LOCAL_VOLUMES_H_
