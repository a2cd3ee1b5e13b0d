// Removes folders of handed-out copies once no other program uses them.  A
// drop is over for the program that made it as soon as the other program
// says it has the data, but a file manager copies the files after that, in
// its own time; removing the files then would take them away under it.
// So a folder given here stays while any file or folder in it is open (by
// inotify from the moment it is given, and by the open files /proc lists
// for what was open before), and goes once nothing in it has been opened,
// read or closed for the quiet time, or after the longest wait in any
// case.  Whatever is still waiting goes with this
// object.
#ifndef TOVEK_TRANSFERS_UNUSED_FOLDER_REMOVER_H_
#define TOVEK_TRANSFERS_UNUSED_FOLDER_REMOVER_H_

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

namespace tovek {

class UnusedFolderRemover : public QObject {
  Q_OBJECT

 public:
  explicit UnusedFolderRemover(int quiet_ms = 5000, int longest_ms = 10 * 60 * 1000,
                               QObject* parent = nullptr);
  ~UnusedFolderRemover() override;

  // Removes folder (with everything in it) once nothing uses it; at once
  // when it cannot be watched.
  void RemoveWhenUnused(const QString& folder);
  // The folders still waiting.
  QStringList Waiting() const;

 private:
  struct Watched {
    int open = 0;  // files and folders opened and not yet closed
    QElapsedTimer since_use;
    QElapsedTimer since_given;
    QList<int> watches;
  };
  void ReadEvents();
  void RemoveQuietOnes();
  void Remove(const QString& folder);

  int quiet_ms_;
  int longest_ms_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QHash<QString, Watched> folders_;
  QHash<int, QString> folder_of_watch_;
  QTimer check_;
};

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_UNUSED_FOLDER_REMOVER_H_
