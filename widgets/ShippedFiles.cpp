/*
 * Builds the paths of the shipped files from a folder found relative to the executable; the
 * override is read under the mutex on every call, so changing it affects only URLs built
 * afterwards.
 */
#include "widgets/ShippedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

namespace {
QMutex g_mutex;
QString g_override;
}  // namespace

QString ShippedFilesDir() {
  {
    QMutexLocker lock(&g_mutex);
    if (!g_override.isEmpty()) return g_override;
  }
  // cleanPath folds the "..", so a program in /opt/x/bin gets /opt/x/share/tovek.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/tovek");
}

void SetShippedFilesDirForTesting(const QString& dir) {
  QMutexLocker lock(&g_mutex);
  g_override = dir;
}

QUrl ManualUrl() { return QUrl::fromLocalFile(ShippedFilesDir() + "/manual/index.html"); }

QUrl ContactUrl() { return QUrl::fromLocalFile(ShippedFilesDir() + "/contact.txt"); }
