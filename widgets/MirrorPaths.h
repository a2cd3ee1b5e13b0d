// Where the local mirror of the open store lives.  The mirror holds the
// names of the private area's files, so it is kept in the user's own
// runtime folder (or cache folder) with owner-only permissions, never in a
// folder other users of the computer can read.
#ifndef TOVEK_WIDGETS_MIRROR_PATHS_H_
#define TOVEK_WIDGETS_MIRROR_PATHS_H_

#include <QString>

namespace tovek {

enum class MirrorKind { kMirrorBase, kMirrorRoot, kConfigFolder };

class MirrorPaths {
 public:
  MirrorPaths() = default;
  // base: the MirrorBase folder; device_path: the disk's device or image.
  MirrorPaths(const QString& base, const QString& device_path);

  QString GetMirrorPath(MirrorKind kind) const;
  const QString& Base() const { return base_; }

  // $XDG_RUNTIME_DIR/tovek/NORVALEDATA, or <cache>/tovek/NORVALEDATA when
  // the session has no runtime folder.
  static QString DefaultBase();
  // The last "/" component of the device path, which names MirrorRoot.
  // A path without a usable last component gives "disk".
  static QString RootName(const QString& device_path);

 private:
  QString base_;
  QString root_name_;
};

// Creates path (with missing parents) and limits path and its parent to
// the owner (mode 0700).  False when the folder is not there afterwards.
bool MakePrivateFolder(const QString& path);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_MIRROR_PATHS_H_
