// The private folder where copies handed to other programs wait: files
// dragged out of the file list, copied to the clipboard or opened with the
// desktop's application are exported there first, since another program
// can read only local files.  One folder per run of the program, made with
// mode 0700 inside the user's runtime folder ($XDG_RUNTIME_DIR/tovek, or
// the cache folder where the session has none): <tovek>/staging-<pid>.
//
// Each hand-over gets a batch folder of its own inside it, which goes when
// the hand-over ends (the drop is over, the clipboard holds something
// else); the whole folder goes when the program ends.  A run that ended
// without removing its folder (killed, the power cut) leaves it behind; the
// next run removes every such folder whose program is gone.  Whether a
// program is gone is told by a lock: each run holds an flock on
// staging-<pid>.lock beside its folder for as long as it lives, so a
// process id that was handed on to another program never keeps a
// leftover alive.
#ifndef TOVEK_TRANSFERS_STAGING_FOLDER_H_
#define TOVEK_TRANSFERS_STAGING_FOLDER_H_

#include <QString>
#include <QStringList>

namespace tovek {

class StagingFolder {
 public:
  // tovek_folder: the folder that holds the staging folders; empty for
  // the one beside the mirror (MirrorPaths::DefaultBase's parent).
  explicit StagingFolder(const QString& tovek_folder = QString());
  // Removes this run's folder and its lock.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Removes the leftovers of runs that are gone, then makes this run's
  // folder (0700) and takes its lock.  False when the folder cannot be
  // made or is not ours; nothing can be handed out then.
  bool Create();
  bool Ready() const { return lock_fd_ >= 0; }
  // This run's folder; empty before Create.
  const QString& Path() const { return path_; }

  // A new empty folder (0700) for one hand-over; empty when none could be
  // made.
  QString NewBatch();
  // Removes a batch folder with everything in it (read-only files too;
  // symbolic links are removed, never followed); a path that is not a
  // batch of this run's folder is left alone.
  void RemoveBatch(const QString& batch);
  // Empties this run's folder.
  void Clear();
  // Removes this run's folder and its lock (the program's end); nothing
  // can be handed out afterwards.
  void Remove();

  // The staging folders of runs whose program is gone, below tovek_folder.
  static QStringList Leftovers(const QString& tovek_folder);

 private:
  QString tovek_folder_;
  QString path_;
  int lock_fd_ = -1;
  int batches_ = 0;
};

// folder + "/" + name when name is one plain component (not empty, not
// "." or "..", no "/" and no NUL), so the path lies directly inside
// folder; empty otherwise.  Every name a hand-over joins to a batch goes
// through it.
QString PathDirectlyInside(const QString& folder, const QString& name);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_STAGING_FOLDER_H_
