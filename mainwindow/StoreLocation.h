// The location pair of the main window: one folder of the store, kept both
// as its path in the local mirror (LocalFolder) and as the user sees it
// (DisplayPath, "H:/A/B").  Both always name the same folder because they
// are made from the same list of folder names.
#ifndef TOVEK_MAINWINDOW_STORE_LOCATION_H_
#define TOVEK_MAINWINDOW_STORE_LOCATION_H_

#include <QString>
#include <QStringList>

namespace tovek {

class StoreLocation {
 public:
  StoreLocation() = default;
  StoreLocation(const QString& mirror_root, const QString& drive_name);

  // Back to the root folder.
  void Reset() { components_.clear(); }
  void Enter(const QString& name) { components_.append(name); }
  // Up one level; false (and no change) at the root.
  bool Up();
  void SetComponents(const QStringList& components) { components_ = components; }

  bool AtRoot() const { return components_.isEmpty(); }
  const QStringList& Components() const { return components_; }
  const QString& MirrorRoot() const { return mirror_root_; }
  const QString& DriveName() const { return drive_name_; }

  // MirrorRoot followed by "/A/B"; MirrorRoot itself at the root.
  QString LocalFolder() const;
  // DriveName followed by "/A/B"; DriveName itself at the root.
  QString DisplayPath() const;
  // The mirror path of an entry of this folder.
  QString LocalPathOf(const QString& name) const;
  // "H:/A/report.doc": how an entry of this folder is named to the user.
  QString DisplayFormOf(const QString& name) const;
  // The mirror form of a display form: the drive text goes and MirrorRoot
  // takes its place ("H:/A/f.txt" -> MirrorRoot/A/f.txt, "H:" -> MirrorRoot).
  QString MirrorFormOf(const QString& display_form) const;

 private:
  QString mirror_root_;
  QString drive_name_;
  QStringList components_;
};

}  // namespace tovek

#endif  // TOVEK_MAINWINDOW_STORE_LOCATION_H_
