// tovek-gallery: opens each window of the shell and saves a picture of it.
//
//   tovek-gallery [--disk IMAGE --password WORD] OUTPUT_DIR
//
// With --disk the drive and password dialogs run on the real disk library
// with that image; without it, on a fake library with three disks.  The
// language file and tables come from a scratch folder and the build, so
// the user's own choice is not touched.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "device/LinuxDiskLibrary.h"
#include "app/PasswordDialog.h"
#include "app/DriveDialog.h"
#include "widgets/AboutDialog.h"
#include "widgets/IconButton.h"
#include "widgets/LanguageResources.h"
#include "widgets/WaitWindow.h"
#include "widgets/ShellIcons.h"
#include "app/SplashWindow.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"
#include "transfers/ExportFlow.h"
#include "transfers/ImportListDialog.h"
#include "transfers/OperationListDialog.h"
#include "transfers/FilePickerDialog.h"
#include "widgets/TextIds.h"

namespace {

QString g_out;

bool Save(QWidget* window, const QString& name) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window))
    std::fprintf(stderr, "not exposed: %s\n", qPrintable(name));
  QTest::qWait(150);  // let fonts and icons settle
  const QString path = g_out + "/" + name + ".png";
  const bool ok = window->grab().save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  return ok;
}

// Presses OK on dialog and saves the message box it opens.
void SaveMessageFrom(QPushButton* ok, const QString& name) {
  QTimer::singleShot(0, [name] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      std::fprintf(stderr, "no message box for %s\n", qPrintable(name));
      return;
    }
    Save(box, name);
    box->button(QMessageBox::Ok)->click();
  });
  ok->click();
}

std::unique_ptr<tovek::DiskLibrary> MakeFake() {
  auto fake = std::make_unique<FakeDiskLibrary>();
  FakeDiskLibrary::Disk h = FakeDiskLibrary::MakeDisk(u'H', 1, u"Tovek demo 64 MiB");
  h.password = u"demo1234";
  fake->AddDisk(h);
  fake->AddEmptySlot();
  fake->AddDisk(FakeDiskLibrary::MakeDisk(u'J', 2, u"SanDisk Cruzer 14.3 GiB"));
  fake->AddDisk(FakeDiskLibrary::MakeDisk(u'K', 12, u"Kingston DataTraveler 28.9 GiB"));
  return fake;
}

std::unique_ptr<tovek::DiskLibrary> MakeReal(const QString& image, const QString& scratch) {
  tovek::DiskLibraryOptions options;
  options.extra_disks = {image.toStdString()};
  options.config_dir = (scratch + "/config").toStdString();
  options.state_dir = (scratch + "/state").toStdString();
  options.scan_block_devices = false;
  return tovek::CreateDiskLibrary(options);
}

void Shoot(tovek::DiskLibrary* disks, const char* word, const QString& password) {
  LanguageSandbox sandbox(word);
  const QString tag = QString::fromLatin1(word) == "english" ? "en" : "zh";

  tovek::DriveDialog drive(disks);
  Save(&drive, "select-drive-" + tag);
  drive.DiskList()->setCurrentIndex(0);
  drive.accept();
  const QChar letter = drive.HasDisk() ? drive.DriveName.at(0) : QChar('H');
  std::printf("drive dialog: %s %s\n", qPrintable(drive.DriveName), qPrintable(drive.DevicePath));

  tovek::PasswordDialog check(disks, letter);
  check.open();
  check.PasswordEdit()->setText("secret");
  Save(&check, "password-" + tag);
  SaveMessageFrom(check.OkButton(), "password-wrong-" + tag);
  // A deep copy: the check wipes the text it was given in place.
  check.PasswordEdit()->setText(QString(password.constData(), password.size()));
  check.OkButton()->click();
  std::printf("password dialog: %s\n", check.result() == QDialog::Accepted ? "accepted" : "open");
  ResetFailedAttemptsForTesting();

  // No disk: the dialog says how to make one.
  FakeDiskLibrary none;
  tovek::DriveDialog empty(&none);
  empty.open();
  Save(&empty, "no-disk-" + tag);
  empty.reject();

  tovek::AboutDialog about;
  Save(&about, "about-" + tag);

  LanguageResources lang;
  lang.Load();
  const quint64 total = 3ull << 30;
  tovek::TransferredBytes().store(total * 2 / 5);
  tovek::WaitWindow with_bar(total, lang.Text(tovek::kTextBusyExportingFiles));
  with_bar.Tick();
  with_bar.Tick();
  Save(&with_bar, "busy-bar-" + tag);
  tovek::WaitWindow plain(0, lang.Text(tovek::kTextBusyOpeningStore));
  plain.Tick();
  Save(&plain, "busy-" + tag);
  tovek::TransferredBytes().store(0);
}

}  // namespace

// The import's windows: the file picker on a sample folder with two files
// selected, the import list, and the wait window of a running import with
// the file being copied, its progress and Cancel.
void ShootImport(const char* word) {
  LanguageSandbox sandbox(word);
  const QString tag = QString::fromLatin1(word) == "english" ? "en" : "zh";
  QTemporaryDir home;
  const QString pictures = home.path() + "/Pictures";
  for (const char* name : {"Holiday 2025", "Family"})
    QDir(home.path()).mkpath("Pictures/" + QString(name));
  QStringList files;
  for (const char* name : {"beach.jpg", "harbour.jpg", "notes.txt", "route.pdf"}) {
    QFile f(pictures + "/" + name);
    if (f.open(QIODevice::WriteOnly)) f.write("sample");
    files << f.fileName();
  }
  tovek::FilePickerDialog picker({pictures, "/"}, {});
  for (int i = 0; i < picker.FolderList()->count(); ++i) {
    const QString text = picker.FolderList()->item(i)->text();
    if (text == "beach.jpg" || text == "harbour.jpg")
      picker.FolderList()->item(i)->setSelected(true);
  }
  Save(&picker, "file-picker-" + tag);

  tovek::ImportListDialog list({});
  list.SetImportList(files.mid(0, 3));
  Save(&list, "import-list-" + tag);

  LanguageResources lang;
  lang.Load();
  tovek::TransferProgress progress;
  const quint64 total = 700ull << 20;
  progress.BeginFile((pictures + "/Holiday 2025/harbour-panorama.tiff").toStdString());
  progress.Advance(total * 3 / 5);
  tovek::WaitWindow wait(total, lang.Text(tovek::kTextBusyImporting));
  wait.FollowTransfer(&progress, lang.Text(tovek::kTextCancel), lang.Text(tovek::kTextStopping));
  wait.Tick();
  wait.Refresh();
  Save(&wait, "import-wait-" + tag);
}

// The export's operation list and the message of an export that could not
// write everything.
void ShootExport(const char* word) {
  LanguageSandbox sandbox(word);
  const QString tag = QString::fromLatin1(word) == "english" ? "en" : "zh";
  tovek::OperationListDialog list;
  list.SetOperationList(
      {"H:/Documents/report.pdf", "H:/Documents/Holiday", "H:/Documents/notes.txt"});
  Save(&list, "operation-list-" + tag);

  LanguageResources lang;
  lang.Load();
  tovek::ExportOutcome outcome;
  outcome.end = tovek::ExportOutcome::End::kFinished;
  outcome.report.entries_done = 7;
  outcome.report.failures.push_back(
      {"/home/ann/backup/report.pdf", "cannot create the local file: Permission denied"});
  outcome.report.skipped.push_back("/home/ann/backup/notes.txt");
  outcome.report.renamed.push_back(
      {"/home/ann/backup/Holiday/beach.jpg", "/home/ann/backup/Holiday/beach (2).jpg"});
  QMessageBox box(QMessageBox::Warning, lang.MessageCaption(),
                  tovek::ExportReportText(lang, outcome), QMessageBox::Ok);
  Save(&box, "export-result-" + tag);
}

// The drive dialog with its list open, on the fake library's three disks:
// the list is a window of its own, so the picture is taken from the screen.
void ShootOpenList(const char* word) {
  LanguageSandbox sandbox(word);
  std::unique_ptr<tovek::DiskLibrary> fake = MakeFake();
  tovek::DriveDialog drive(fake.get());
  drive.show();
  if (!QTest::qWaitForWindowExposed(&drive))
    std::fprintf(stderr, "gallery: the drive dialog was not shown\n");
  drive.DiskList()->showPopup();
  QTest::qWait(300);
  QRect area = drive.frameGeometry();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != &drive && w->isVisible()) area = area.united(w->frameGeometry());
  }
  const QString tag = QString::fromLatin1(word) == "english" ? "en" : "zh";
  const QString path = g_out + "/select-drive-list-" + tag + ".png";
  QScreen* screen = drive.screen();
  const bool ok = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
  drive.DiskList()->hidePopup();
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QStringList args = app.arguments().mid(1);
  QString image, password = "demo1234";
  while (args.size() > 1 && args.front().startsWith("--")) {
    const QString option = args.takeFirst();
    if (option == "--disk") image = args.takeFirst();
    else if (option == "--password") password = args.takeFirst();
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: tovek-gallery [--disk IMAGE --password WORD] OUTPUT_DIR\n");
    return 2;
  }
  g_out = args.front();
  QDir().mkpath(g_out);
  SetLanguageRetryDelayForTesting(0);
  EnsureIconTheme();
  QTemporaryDir scratch;
  std::unique_ptr<tovek::DiskLibrary> disks =
      image.isEmpty() ? MakeFake() : MakeReal(image, scratch.path());

  {
    LanguageSandbox sandbox("english");
    tovek::SplashWindow splash;
    splash.CentreOnScreen();
    Save(&splash, "splash");
  }
  Shoot(disks.get(), "chinese", password);
  Shoot(disks.get(), "english", password);
  ShootImport("english");
  ShootImport("chinese");
  ShootExport("english");
  ShootExport("chinese");
  if (QGuiApplication::platformName() == "xcb") ShootOpenList("english");
  return 0;
}
