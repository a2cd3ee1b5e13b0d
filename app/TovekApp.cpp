#include "app/TovekApp.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include "device/DiskLibrary.h"
#include "app/CheckPassWordDlg.h"
#include "app/SelectDriveDlg.h"
#include "mainwindow/TovekDlg.h"
#include "widgets/BusyIndicator.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ShellIcons.h"
#include "app/SplashWindow.h"
#include "store/StoreEngine.h"

namespace {

constexpr int kHandOverWaitMs = 2000;

}  // namespace

CTovekApp::CTovekApp(tovek::StoreEngine* engine, tovek::DiskLibrary* disks, QObject* parent)
    : QObject(parent), engine_(engine), disks_(disks) {}

CTovekApp::~CTovekApp() = default;

CTovekDlg* CTovekApp::MainWindow() const { return main_window_; }

QString CTovekApp::InstanceServerName() {
  // Per user (and per session): the socket lives in the user's runtime
  // folder, which only the user can reach; without one, a per-user name
  // in the temporary folder.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
    return runtime + QStringLiteral("/Morvia.tovek");
  }
  return QStringLiteral("Morvia-%1").arg(::getuid());
}

bool CTovekApp::HandOverToRunningInstance(const QString& server_name) {
  QLocalSocket socket;
  socket.connectToServer(server_name);
  if (!socket.waitForConnected(kHandOverWaitMs)) return false;
  socket.write(kShowRequest);
  socket.waitForBytesWritten(kHandOverWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool CTovekApp::StartInstanceServer(const QString& server_name) {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(server_name)) {
    // A socket file left by a copy that crashed: nobody answered on it.
    QLocalServer::removeServer(server_name);
    if (!server_->listen(server_name)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &CTovekApp::OnHandOverConnection);
  return true;
}

void CTovekApp::OnHandOverConnection() {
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

int CTovekApp::InitInstance() {
  lang_.Load();
  const QString server_name = InstanceServerName();
  if (HandOverToRunningInstance(server_name)) return 0;
  StartInstanceServer(server_name);
  EnsureIconTheme();
  if (start_hook_) start_hook_();

  CSplashWindow::ShowFor(splash_ms_);

  CSelectDriveDlg drive(disks_);
  if (drive.exec() != QDialog::Accepted) return 0;
  if (!drive.HasDisk()) {
    ShowMessage(nullptr, lang_, 61005, QMessageBox::Critical);
    return 1;
  }
  const QChar letter = drive.DriveName.at(0);
  CCheckPassWordDlg password(disks_, letter);
  if (password.exec() != QDialog::Accepted) return 0;

  const std::u16string drive_root = drive.DriveName.toStdU16String();
  const std::string device_path = QFile::encodeName(drive.DevicePath).toStdString();
  const qint64 offset = drive.AreaOffset, second = drive.SecondValue;
  const int opened = RunWithIndicator(0, lang_.Text(37201), [&] {
    return engine_->OpenStore(drive_root, device_path, offset, second);
  });
  if (opened != 0) {
    // The window still opens (empty); the user must not take that for an
    // empty disk.
    ShowMessageText(nullptr, lang_,
                    lang_.Text(61001).arg(QString::fromStdString(engine_->LastError())),
                    QMessageBox::Critical);
  }

  SelectedDisk selected{drive.DevicePath, drive.DriveName};
  CTovekDlg window(engine_, disks_, selected, nullptr, mirror_base_);
  main_window_ = &window;
  window.Run();
  main_window_ = nullptr;
  return 0;
}
