// Entries of the store offered to another program as files: the data of a
// drag out of the file list or of a copy to the clipboard.  Nothing is
// exported when the offer is made; the first time the other program asks
// for the files (the drop, the paste), the export runs into a new batch of
// the staging folder and the answer names the exported files.  Later
// requests get the same files.  When the offer ends (the drop is over, the
// clipboard holds something else) its batch is released: removed once the
// other program has finished copying from it (UnusedFolderRemover).
//
// The formats are those file managers read: text/uri-list (every one of
// them, KDE's Dolphin included) and x-special/gnome-copied-files (GNOME's
// Nautilus, PCManFM, Thunar, Caja), which holds "copy" and the same URLs.
#ifndef TOVEK_TRANSFERS_STAGED_FILES_H_
#define TOVEK_TRANSFERS_STAGED_FILES_H_

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace tovek {

class StagedFiles : public QMimeData {
  Q_OBJECT

 public:
  // Exports the offered entries into batch (an empty folder made for
  // them) and returns the local paths of the exported top-level entries;
  // none when nothing could be exported.
  using ExportInto = std::function<QStringList(const QString& batch)>;
  // Makes the batch when asked; an empty path when it cannot be made.
  using MakeBatch = std::function<QString()>;

  // Takes the batch when the offer ends, to remove it once the other
  // program no longer reads it.
  using ReleaseBatch = std::function<void(const QString& batch)>;

  // Without release the batch is removed when the offer ends.
  StagedFiles(MakeBatch make_batch, ExportInto export_into, ReleaseBatch release = nullptr);
  // Hands the batch to release (or removes it).
  ~StagedFiles() override;

  QStringList formats() const override;
  bool hasFormat(const QString& mime_type) const override;

  // The exported files, exported now when they have not been yet.
  QStringList Paths() const;
  // Whether the export has run (whatever it gave).
  bool Exported() const { return exported_; }
  const QString& Batch() const { return batch_; }

 protected:
  QVariant retrieveData(const QString& mime_type, QMetaType type) const override;

 private:
  MakeBatch make_batch_;
  ExportInto export_into_;
  ReleaseBatch release_;
  mutable bool exported_ = false;
  mutable QString batch_;
  mutable QStringList paths_;
};

inline constexpr char kUriListMime[] = "text/uri-list";
inline constexpr char kGnomeCopiedFilesMime[] = "x-special/gnome-copied-files";

// "file:///a\r\nfile:///b\r\n".
QByteArray UriListBytes(const QList<QUrl>& urls);
// "copy\nfile:///a\nfile:///b".
QByteArray GnomeCopiedFilesBytes(const QList<QUrl>& urls);
// The local files a file manager put on the clipboard or in a drop:
// text/uri-list, else x-special/gnome-copied-files; only file URLs.
QStringList OfferedLocalPaths(const QMimeData* mime);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_STAGED_FILES_H_
