// Icons: the icon of a local path's type from the desktop's icon theme, and
// the program's own icons and pictures from the resource file.
#ifndef TOVEK_WIDGETS_SHELL_ICONS_H_
#define TOVEK_WIDGETS_SHELL_ICONS_H_

#include <QIcon>
#include <QPixmap>
#include <QString>

struct ShellIcons {
  QIcon normal;
  QIcon open;  // the selected / expanded look (differs for folders)
};

// Folders, drive roots (mount points) and files by MIME type (extension
// first, since the mirror holds empty placeholders).  Never null icons: a
// missing theme icon falls back to the program's generic ones.
ShellIcons GetShellIcons(const QString& path);

// The icon of a removable disk, used by the drive list.
QIcon DriveIcon();

// Makes sure an icon theme is set: Adwaita when none is (offscreen, Xvfb,
// desktops without a theme).  Called by GetShellIcons; cheap to repeat.
void EnsureIconTheme();

// The program's own icon by resource number (the kIcon constants of widgets/IconIds.h); null for
// others.
QIcon AppIcon(int resource_id);
// The program's pictures: 129 the splash (491 x 330), 165 the about banner
// (363 x 74), rendered at exactly that size; null for others.
QPixmap AppPicture(int resource_id);

#endif  // TOVEK_WIDGETS_SHELL_ICONS_H_
