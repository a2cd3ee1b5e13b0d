/*
 * Joins one list of folder names with slashes, after either the mirror root or the drive name,
 * anew at each call, so moving up only has to shorten the list.
 */
#include "mainwindow/StoreLocation.h"

namespace tovek {

StoreLocation::StoreLocation(const QString& mirror_root, const QString& drive_name)
    : mirror_root_(mirror_root), drive_name_(drive_name) {}

bool StoreLocation::Up() {
  // removeLast needs a non-empty list, so the root is ruled out first.
  if (components_.isEmpty()) return false;
  components_.removeLast();
  return true;
}

QString StoreLocation::LocalFolder() const {
  QString path = mirror_root_;
  for (const QString& c : components_) path += '/' + c;
  return path;
}

QString StoreLocation::DisplayPath() const {
  QString path = drive_name_;
  for (const QString& c : components_) path += '/' + c;
  return path;
}

QString StoreLocation::LocalPathOf(const QString& name) const { return LocalFolder() + '/' + name; }

QString StoreLocation::DisplayFormOf(const QString& name) const {
  return DisplayPath() + '/' + name;
}

QString StoreLocation::MirrorFormOf(const QString& display_form) const {
  // The drive text is two characters ("H:"); a shorter text loses what it has.
  const qsizetype drive = display_form.startsWith(drive_name_) && !drive_name_.isEmpty()
                              ? drive_name_.size()
                              : qMin<qsizetype>(2, display_form.size());
  // The remainder brings its own leading slash, so none is added: with drive "H:", "H:/A" leaves
  // "/A", while "H:" leaves nothing.
  return mirror_root_ + display_form.mid(drive);
}

}  // namespace tovek
