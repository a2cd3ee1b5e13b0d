/*
 * Offers store entries as files but puts off the export until their data is requested. A request
 * reaches retrieveData, which calls Paths; the first call makes the batch and exports into it,
 * later ones reuse the result. The free functions write the two clipboard formats and read them
 * back from other programs.
 */
#include "transfers/StagedFiles.h"

#include <QDir>

#include "transfers/ImportFlow.h"

namespace tovek {

namespace {

QList<QUrl> UrlsOf(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  return urls;
}

}  // namespace

StagedFiles::StagedFiles(MakeBatch make_batch, ExportInto export_into, ReleaseBatch release)
    : make_batch_(std::move(make_batch)),
      export_into_(std::move(export_into)),
      release_(std::move(release)) {}

StagedFiles::~StagedFiles() {
  // Empty when nobody asked for the files or no batch could be made. The check must stay: QDir
  // takes an empty path as the working directory, which removeRecursively would then delete.
  if (batch_.isEmpty()) return;
  if (release_) {
    release_(batch_);
  } else {
    QDir(batch_).removeRecursively();
  }
}

QStringList StagedFiles::formats() const {
  return {QLatin1String(kUriListMime), QLatin1String(kGnomeCopiedFilesMime)};
}

bool StagedFiles::hasFormat(const QString& mime_type) const {
  return formats().contains(mime_type);
}

QStringList StagedFiles::Paths() const {
  if (exported_) return paths_;
  // Set before the callbacks run, so the export is attempted once only: after a failure, later
  // requests get the same empty list.
  exported_ = true;
  batch_ = make_batch_();
  if (!batch_.isEmpty()) paths_ = export_into_(batch_);
  return paths_;
}

QVariant StagedFiles::retrieveData(const QString& mime_type, QMetaType type) const {
  // Tested before Paths, so that asking for a format not offered does not start the export.
  if (!hasFormat(mime_type)) return {};
  const QList<QUrl> urls = UrlsOf(Paths());
  if (mime_type == QLatin1String(kGnomeCopiedFilesMime)) return GnomeCopiedFilesBytes(urls);
  // QMimeData::urls() asks for a list, the platform's drag for the bytes.
  if (type.id() == QMetaType::QByteArray) return UriListBytes(urls);
  QVariantList list;
  for (const QUrl& url : urls) list << url;
  return list;
}

QByteArray UriListBytes(const QList<QUrl>& urls) {
  QByteArray bytes;
  for (const QUrl& url : urls) bytes += url.toEncoded() + "\r\n";
  return bytes;
}

QByteArray GnomeCopiedFilesBytes(const QList<QUrl>& urls) {
  QByteArray bytes = "copy";
  // The newline goes before each URL, so there is none at the end, and no URLs leave just "copy".
  for (const QUrl& url : urls) bytes += '\n' + url.toEncoded();
  return bytes;
}

QStringList OfferedLocalPaths(const QMimeData* mime) {
  if (mime == nullptr) return {};
  // Asks only whether the format is there; it is urls() that fetches the data, and on a
  // StagedFiles that runs the export.
  if (mime->hasUrls()) return DroppedLocalPaths(mime->urls());
  const QList<QByteArray> lines = mime->data(QLatin1String(kGnomeCopiedFilesMime)).split('\n');
  QList<QUrl> urls;
  // The first line says "copy" or "cut"; a cut is imported as a copy.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Trimming takes off a carriage return left by the split, and blank lines are skipped. Without
    // this format the split gives one empty line and the loop does not run.
    const QByteArray line = lines[i].trimmed();
    if (!line.isEmpty()) urls << QUrl::fromEncoded(line);
  }
  return DroppedLocalPaths(urls);
}

}  // namespace tovek
