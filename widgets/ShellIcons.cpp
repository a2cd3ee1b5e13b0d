/*
 * Chooses icons for paths from the desktop's icon theme, and loads the program's own icons and
 * pictures from its compiled-in resources. A path is sorted into drive, folder or file, and a file
 * further by MIME type; the resulting pair of icons is cached under that class, so a long listing
 * needs few theme lookups. The theme must be set up before a themed name is looked up, so the path
 * and drive functions call EnsureIconTheme first. The resource functions need just the resource
 * registration.
 */
#include "widgets/ShellIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStyle>

#include "widgets/IconIds.h"

// The resource file is compiled into a static library; name its
// initialiser so the linker keeps it.
static void InitProgramResources() {
  static const bool done = [] {
    // This macro cannot be used inside a namespace, which is why the function stands outside the
    // unnamed one below. The static makes it run once.
    Q_INIT_RESOURCE(tovek);
    return true;
  }();
  (void)done;
}

namespace {

constexpr char kThemeDir[] = "/usr/share/icons/Adwaita";
constexpr char kTheme[] = "Adwaita";

QIcon StandardIcon(QStyle::StandardPixmap which) {
  // The cast fails when there is no QApplication, and a null icon is returned, since a style
  // exists only with one.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return app->style()->standardIcon(which);
  }
  return {};
}

// A themed icon, else the next name, else the style's generic icon.
QIcon Themed(const QStringList& names, QStyle::StandardPixmap fallback) {
  for (const QString& name : names) {
    // A MIME type may lack an icon name, so empty names are passed over.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  }
  return StandardIcon(fallback);
}

// "H:", "H:\" (the windows form still used in texts), "/" and mount points.
bool IsDriveRoot(const QString& path, const QFileInfo& info) {
  // Matches by spelling alone, with no look at the disk: "H:", "H:/" and "H:\" match, "H:\x" does
  // not.
  static const QRegularExpression letter("^[A-Za-z]:[\\\\/]?$");
  if (letter.match(path).hasMatch()) return true;
  if (!info.isDir()) return false;
  const QString absolute = QDir::cleanPath(info.absoluteFilePath());
  // The storage root equals the path only at the mount point itself: with a disk mounted on
  // /media/a, that folder passes and /media/a/b does not.
  return absolute == "/" || QStorageInfo(absolute).rootPath() == absolute;
}

struct IconCache {
  QHash<QString, ShellIcons> by_key;
};

// Entries are never removed and no lock guards them, so callers must stay on one thread.
IconCache& Cache() {
  static IconCache cache;
  return cache;
}

ShellIcons Cached(const QString& key, const std::function<ShellIcons()>& make) {
  // make runs only on a miss.
  auto it = Cache().by_key.constFind(key);
  if (it != Cache().by_key.constEnd()) return *it;
  ShellIcons icons = make();
  Cache().by_key.insert(key, icons);
  return icons;
}

QString MimeFor(const QString& path, const QFileInfo& info) {
  static const QMimeDatabase db;
  // The mirror's placeholders are empty, so the name decides first; the
  // content is only consulted for an unknown extension.
  QMimeType mime = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  // isDefault() means the name told nothing. An empty file has no content to examine, so it keeps
  // the default type.
  if (mime.isDefault() && info.size() > 0) mime = db.mimeTypeForFile(path);
  return mime.name();
}

// Without a desktop platform theme (offscreen, bare Xvfb) Qt searches
// only its own resources; add the freedesktop icon folders.
void AddThemeSearchPaths() {
  QStringList paths = QIcon::themeSearchPaths();
  QStringList wanted{QDir::homePath() + "/.local/share/icons"};
  QString data_dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (data_dirs.isEmpty()) data_dirs = "/usr/local/share:/usr/share";
  // "/a:/b" gives /a/icons and /b/icons. Skipping empty parts keeps a stray colon from adding
  // "/icons".
  for (const QString& dir : data_dirs.split(':', Qt::SkipEmptyParts)) wanted << dir + "/icons";
  bool changed = false;
  for (const QString& dir : wanted) {
    // Folders already searched keep their place; new ones go behind them, and only if they exist.
    if (!paths.contains(dir) && QFileInfo(dir).isDir()) {
      paths << dir;
      changed = true;
    }
  }
  if (changed) QIcon::setThemeSearchPaths(paths);
}

}  // namespace

void EnsureIconTheme() {
  InitProgramResources();
  static const bool paths_added = [] {
    AddThemeSearchPaths();
    return true;
  }();
  (void)paths_added;
  const QString current = QIcon::themeName();
  // hicolor is the bare base theme of the freedesktop standard, so it counts as no choice; a real
  // theme set by the desktop is kept.
  if ((current.isEmpty() || current == "hicolor") && QFileInfo(kThemeDir).isDir()) {
    QIcon::setThemeName(kTheme);
  }
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor") {
    if (QFileInfo(kThemeDir).isDir()) QIcon::setFallbackThemeName(kTheme);
  }
}

QIcon DriveIcon() {
  EnsureIconTheme();
  // The most specific name comes first; the style's icon serves when the theme has none of them.
  return Themed({"drive-removable-media-usb", "drive-removable-media", "drive-harddisk"},
                QStyle::SP_DriveHDIcon);
}

ShellIcons GetShellIcons(const QString& path) {
  EnsureIconTheme();
  const QFileInfo info(path);
  // Must come before the folder test, since a mount point is a folder too.
  if (IsDriveRoot(path, info)) {
    return Cached("drive", [] {
      QIcon icon = Themed({"drive-harddisk"}, QStyle::SP_DriveHDIcon);
      return ShellIcons{icon, icon};
    });
  }
  if (info.isDir()) {
    return Cached("folder", [] {
      return ShellIcons{Themed({"folder"}, QStyle::SP_DirClosedIcon),
                        Themed({"folder-open", "folder"}, QStyle::SP_DirOpenIcon)};
    });
  }
  static const QMimeDatabase db;
  const QString mime_name = MimeFor(path, info);
  // Files of one type share an entry, for example "mime:text/plain". The prefix keeps these keys
  // apart from "drive" and "folder".
  return Cached("mime:" + mime_name, [&mime_name] {
    const QMimeType mime = db.mimeTypeForName(mime_name);
    QIcon icon =
        Themed({mime.iconName(), mime.genericIconName(), "text-x-generic"}, QStyle::SP_FileIcon);
    return ShellIcons{icon, icon};
  });
}

QIcon AppIcon(int resource_id) {
  InitProgramResources();
  static const int kIds[] = {tovek::kIconProgram,    tovek::kIconCancel,
                             tovek::kIconDiskDialog, tovek::kIconAdd,
                             tovek::kIconBack,       tovek::kIconSaveTo,
                             tovek::kIconFilePicker, tovek::kIconDelete,
                             tovek::kIconExport,     tovek::kIconImport,
                             tovek::kIconNewFolder,  tovek::kIconListDialog,
                             tovek::kIconAbout,      tovek::kIconFolderNameDialog,
                             tovek::kIconTray,       tovek::kIconOk};
  // Only a listed number is turned into a resource path; any other gives a null icon.
  for (int id : kIds) {
    if (id == resource_id) {
      return QIcon(QString(":/tovek/icons/%1.svg").arg(resource_id));
    }
  }
  return {};
}

QPixmap AppPicture(int resource_id) {
  // Registers the resources before the paths below are opened, as this may be the first call.
  InitProgramResources();
  switch (resource_id) {
    case tovek::kPictureSplash: return QPixmap(":/tovek/pictures/splash.svg");
    case tovek::kPictureBanner: return QPixmap(":/tovek/pictures/banner.svg");
    default: return {};
  }
}
