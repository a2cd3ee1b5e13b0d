// The files shipped with the program besides its string tables: the HTML
// manual and the contact text.  They live in <program folder>/../share/tovek,
// which is <prefix>/share/tovek when installed and <build>/share/tovek when
// run from a build tree.
#ifndef TOVEK_WIDGETS_SHIPPED_FILES_H_
#define TOVEK_WIDGETS_SHIPPED_FILES_H_

#include <QString>
#include <QUrl>

// The folder above; tests may point it elsewhere (empty: the default).
QString ShippedFilesDir();
void SetShippedFilesDirForTesting(const QString& dir);

// file: addresses of the manual's first page and of the contact text.
QUrl ManualUrl();
QUrl ContactUrl();

#endif  // TOVEK_WIDGETS_SHIPPED_FILES_H_
