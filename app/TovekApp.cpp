#include "app/TovekApp.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <memory>

#include "device/BlockDevices.h"
#include "device/DiskLibrary.h"
#include "app/PasswordDialog.h"
#include "app/DriveDialog.h"
#include "mainwindow/MainWindow.h"
#include "widgets/Job.h"
#include "widgets/JobRunner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ProgramEnd.h"
#include "widgets/ShellIcons.h"
#include "app/SplashWindow.h"
#include "app/EndSignals.h"
#include "platform/DiskHold.h"
#include "platform/DiskMounts.h"
#include "store/StoreEngine.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"

namespace {

// Texts of the read-only and refused openings.

// How often an end request looks again while work runs.
constexpr int kEndRetryMs = 200;

// True when path is a folder of this user's (not a link) that no one else
// may enter.
bool IsPrivateFolder(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A folder of this user's that no one else may enter: made with mode 0700
// when missing, closed again when opened; refused when it is someone
// else's, or a link.
bool PrivateFolder(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return false;
  }
  return (st.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

}  // namespace

tovek::TovekApp::TovekApp(tovek::StoreEngine* engine, tovek::DiskLibrary* disks, QObject* parent)
    : QObject(parent), engine_(engine), disks_(disks) {}

tovek::TovekApp::~TovekApp() = default;

tovek::MainWindow* tovek::TovekApp::MainWindow() const { return main_window_; }

QString tovek::TovekApp::InstanceServerName() {
  // The runtime folder is the user's own (mode 0700, made by the login
  // session); without one, a folder of the user's own in the cache, never
  // a name in a shared folder that another user could take first.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && IsPrivateFolder(runtime))
    return runtime + QStringLiteral("/Morvia.tovek");
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + "/.cache";
  QDir().mkpath(cache);
  const QString folder = cache + QStringLiteral("/tovek");
  if (!PrivateFolder(folder)) return QString();
  return folder + QStringLiteral("/Morvia.tovek");
}

bool tovek::TovekApp::HandOverToRunningInstance(const QString& server_name, int wait_ms) {
  if (server_name.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(server_name);
  if (!socket.waitForConnected(wait_ms)) return false;
  socket.write(kShowRequest);
  socket.waitForBytesWritten(wait_ms);
  socket.disconnectFromServer();
  return true;
}

tovek::TovekApp::InstanceServer tovek::TovekApp::StartInstanceServer(const QString& server_name) {
  // Only a path in a private folder: a bare name would be made in the
  // shared temporary folder.
  if (!QDir::isAbsolutePath(server_name)) return InstanceServer::kFailed;
  // Two copies started at the same moment take turns here, so neither can
  // remove the socket the other has just begun to listen on.
  const QByteArray lock_path = QFile::encodeName(server_name + QStringLiteral(".lock"));
  const int lock = ::open(lock_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return InstanceServer::kFailed;
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};

  // A copy that answers keeps the name and shows its window.
  if (HandOverToRunningInstance(server_name)) return InstanceServer::kOtherRuns;
  // Nobody answers: a socket file left by a copy that was killed.  The
  // socket is closed to others by its folder (the runtime folder, or one
  // of the user's own with mode 0700).  No socket options: with them the
  // server is made aside and renamed into place, replacing whatever is
  // there instead of failing.
  QLocalServer::removeServer(server_name);
  server_ = new QLocalServer(this);
  if (!server_->listen(server_name)) return InstanceServer::kFailed;
  connect(server_, &QLocalServer::newConnection, this, &tovek::TovekApp::OnHandOverConnection);
  return InstanceServer::kListening;
}

void tovek::TovekApp::RequestEnd() {
  end_requested_ = true;
  tovek::SetProgramEnding(true);
  // The main window ends the way its Exit does: the dialog over it
  // closes without a question, the command behind it unwinds, running
  // work finishes, then the end duties run.
  if (main_window_ != nullptr) {
    main_window_->RequestEnd();
    return;
  }
  // Before it: work in progress (opening the store) finishes first, and a
  // start-up dialog is cancelled, which ends the start-up.
  if (tovek::Job::AnyRunning()) {
    QTimer::singleShot(kEndRetryMs, this, &tovek::TovekApp::RequestEnd);
    return;
  }
  if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
}

bool tovek::TovekApp::HoldDisk(const std::string& device_path) {
  int err = tovek::DiskHold::Take(device_path, tovek::HoldMode::kExclusive, &hold_);
  if (err == EBUSY) {
    // Who holds it: each mounted part of the disk with its mount point.
    QString holders;
    for (const tovek::MountedPart& part : tovek::MountedPartsOf(device_path)) {
      holders += '\n' + lang_.Text(tovek::kTextMountedAt)
                            .arg(QString::fromStdString(part.source),
                                 QFile::decodeName(QByteArray::fromStdString(part.mountpoint)));
    }
    if (!holders.isEmpty()) holders.prepend('\n');
    // Another program writes it, or reads it: reading beside a reader is
    // safe, writing is not.
    err = tovek::DiskHold::Take(device_path, tovek::HoldMode::kShared, &hold_);
    if (err == EBUSY) {
      ShowMessageText(nullptr, lang_, lang_.Text(tovek::kTextDiskInUseEnds) + holders,
                      QMessageBox::Critical);
      return false;
    }
    if (err == 0) {
      read_only_reason_ = QString::fromStdString(tovek::DiskInUseMessage(device_path));
      ShowMessageText(nullptr, lang_, lang_.Text(tovek::kTextDiskInUseReadOnly) + holders,
                      QMessageBox::Warning);
    }
  }
  // Any other failure: the opening below fails too and says why.
  if (hold_) engine_->SetEnv(hold_->env());
  return true;
}

void tovek::TovekApp::OnHandOverConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // The request may be read already, arrive later, or come with the
    // hang-up: look at every one of these moments.
    auto handle = [this, socket] {
      // Only a running main window is shown; in the dialogs before it
      // nothing happens.
      if (socket->readAll().startsWith("show") && main_window_ != nullptr) {
        main_window_->OnShowRequest();
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    connect(socket, &QLocalSocket::disconnected, this, [socket, handle] {
      handle();
      socket->deleteLater();
    });
    handle();
  }
}

int tovek::TovekApp::InitInstance() {
  lang_.Load();
  const QString server_name = InstanceServerName();
  // A copy that runs already is asked to show its window; this one ends.
  if (StartInstanceServer(server_name) == InstanceServer::kOtherRuns) return 0;
  EndSignals end_signals;
  connect(&end_signals, &EndSignals::EndRequested, this, [this] { RequestEnd(); });
  EnsureIconTheme();
  if (start_hook_) start_hook_();

  tovek::SplashWindow::ShowFor(splash_ms_);
  if (end_requested_) return 0;

  // USB disks plugged in or pulled out while the list is open show at once.
  const std::unique_ptr<tovek::BlockDeviceMonitor> monitor = tovek::NewUdevBlockMonitor();
  tovek::DriveDialog drive(disks_, nullptr, monitor.get());
  if (drive.exec() != QDialog::Accepted || end_requested_) return 0;
  if (!drive.HasDisk()) {
    ShowMessage(nullptr, lang_, tovek::kTextNoDiskChosen, QMessageBox::Critical);
    return 1;
  }
  const QChar letter = drive.DriveName.at(0);
  const std::u16string drive_root = drive.DriveName.toStdU16String();
  const std::string device_path = QFile::encodeName(drive.DevicePath).toStdString();
  // The disk is the program's from here to the end of the main window.  It
  // is taken before the password is asked, as tovek-cli does: a disk that
  // another program holds is told at once.
  if (!HoldDisk(device_path)) return 0;
  struct Release {
    tovek::TovekApp* app;
    ~Release() {
      app->engine_->SetEnv(nullptr);
      app->hold_.reset();
    }
  } release{this};

  tovek::PasswordDialog password(disks_, letter);
  if (password.exec() != QDialog::Accepted || end_requested_) return 0;

  const qint64 offset = drive.AreaOffset, second = drive.SecondValue;
  tovek::Status opened;
  const tovek::Status ran = tovek::RunInJob(lang_.Text(tovek::kTextBusyOpeningStore), [&] {
    opened = engine_->OpenStore(drive_root, device_path, offset, second);
  });
  // Refused (told): no other job runs before the main window, so this
  // start-up has gone wrong and ends.
  if (!ran.ok()) return 0;
  if (!opened.ok()) {
    // The window still opens (empty); the user must not take that for an
    // empty disk.
    ShowMessageText(nullptr, lang_,
                    lang_.Text(tovek::kTextStoreUnreadable)
                        .arg(QString::fromStdString(opened.message())),
                    QMessageBox::Critical);
  } else if (read_only_reason_.isEmpty()) {
    // Changes on top of damage would be saved with it: a damaged store is
    // for rescuing what is readable.  Leaks and lost entries are harmless:
    // the program neither reaches nor frees them.
    const std::vector<tovek::StoreProblem> problems = engine_->CheckStore();
    const auto lost = std::count_if(problems.begin(), problems.end(),
                                    [](const tovek::StoreProblem& p) { return p.lost; });
    if (tovek::HasDamage(problems)) {
      QString first;
      for (const tovek::StoreProblem& p : problems) {
        if (!tovek::HasDamage({p})) continue;
        first =
            p.index == 0
                ? QString::fromStdString(p.what)
                : QStringLiteral("record %1: %2").arg(p.index).arg(QString::fromStdString(p.what));
        break;
      }
      read_only_reason_ = first;
      ShowMessageText(nullptr, lang_, lang_.Text(tovek::kTextStoreDamaged).arg(first),
                      QMessageBox::Warning);
    } else if (lost > 0) {
      // Files a cut save left in no folder: only the repair brings them
      // back, so the user hears of it once, here.
      const int id =
          tovek::text::CountText(lost, tovek::kTextLostEntriesOne, tovek::kTextLostEntries);
      ShowMessageText(nullptr, lang_, lang_.Text(id).arg(lost), QMessageBox::Information);
    }
  }
  if (end_requested_) return 0;

  tovek::SelectedDisk selected{drive.DevicePath, drive.DriveName};
  tovek::MainWindow window(engine_, disks_, selected, nullptr, mirror_base_);
  window.SetReadOnlyReason(read_only_reason_);
  if (opened.ok()) window.SetStoreChecked();
  main_window_ = &window;
  window.Run();
  main_window_ = nullptr;
  return 0;
}
