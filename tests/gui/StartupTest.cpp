// The road from start to the main window and back (CTovekApp::InitInstance)
// with a fake disk library whose disk is a real store image.  The modal
// dialogs are answered as they come up.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "FakeDiskLibrary.h"
#include "GuiTestSupport.h"
#include "MainWindowSupport.h"
#include "app/CheckPassWordDlg.h"
#include "mainwindow/TovekDlg.h"
#include "app/TovekApp.h"
#include "store/StoreFormat.h"

namespace {

// The fake library, but its disk H: is the test store's image.
class ImageDisks : public FakeDiskLibrary {
 public:
  explicit ImageDisks(const std::string& image) : image_(image) {
    Disk disk = MakeDisk(u'H', 3, u"demo.img 6 MiB");
    disk.password = u"secret";
    AddDisk(disk);
  }
  std::string DevicePathForNumber(uint32_t) override { return image_; }

 private:
  std::string image_;
};

// Plays one answer into each top-level modal dialog as it comes up.
class Answers : public QObject {
 public:
  struct Step {
    const char* window;
    std::function<void(QDialog*)> act;
  };
  explicit Answers(QList<Step> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr) {
        // The main window is not modal: it may hide without ending.
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->isVisible() && qobject_cast<CTovekDlg*>(w) != nullptr) {
            modal = static_cast<QDialog*>(w);
          }
        }
      }
      if (modal == nullptr || !modal->isVisible()) return;
      const QLatin1String window(modal->metaObject()->className());
      if (window == QLatin1String("COperatorWait")) return;  // closes on its own
      if (steps_.isEmpty() || window != steps_.front().window) {
        // Not the expected window: note it and close it, so a wrong road
        // fails the test instead of hanging it.
        seen << QStringLiteral("unexpected ") + window;
        modal->reject();
        return;
      }
      seen << steps_.front().window;
      steps_.takeFirst().act(modal);
    });
    timer_.start(5);
  }
  QStringList seen;

 private:
  QList<Step> steps_;
  QTimer timer_;
};

void TypePassword(QDialog* dlg, const QString& password) {
  dlg->findChild<QLineEdit*>()->setText(password);
  dlg->accept();
}

// A private runtime folder, so the hand-over socket is this test's own.
QString Text(int id) { return LanguageText(id); }

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private:
  LanguageSandbox language_{"english"};

 private slots:
  void init() { ResetFailedAttemptsForTesting(); }

  void CancelInTheDriveDialogEndsSilently() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    ImageDisks disks(store.Image().toStdString());
    MessageLog messages;
    CTovekApp app(&store.Engine(), &disks);
    app.SetSplashMs(0);
    Answers answers({{"CSelectDriveDlg", [](QDialog* d) { d->reject(); }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen, QStringList({"CSelectDriveDlg"}));
    QVERIFY(messages.shown.isEmpty());
  }

  void DriveDialogWithoutDiskFieldsStopsWithAMessage() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk broken;
    broken.letter = u'H';
    broken.text = u"xH listed, but its entry has no colon";  // so no disk fields
    disks.AddDisk(broken);
    MessageLog messages;
    CTovekApp app(&store.Engine(), &disks);
    app.SetSplashMs(0);
    Answers answers({{"CSelectDriveDlg", [](QDialog* d) { d->accept(); }}});
    QCOMPARE(app.InitInstance(), 1);
    QCOMPARE(messages.Texts(), QStringList({Text(61005)}));
    QCOMPARE(answers.seen, QStringList({"CSelectDriveDlg"}));  // no password dialog
  }

  void WrongPasswordsThreeTimesEndSilently() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    ImageDisks disks(store.Image().toStdString());
    MessageLog messages;
    CTovekApp app(&store.Engine(), &disks);
    app.SetSplashMs(0);
    auto wrong = [](QDialog* d) { TypePassword(d, "guess"); };
    Answers answers({{"CSelectDriveDlg", [](QDialog* d) { d->accept(); }},
                     {"CCheckPassWordDlg", wrong},
                     {"CCheckPassWordDlg", wrong},
                     {"CCheckPassWordDlg", wrong}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen.size(), 4);
    QVERIFY(app.MainWindow() == nullptr);
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  void TheRoadEndsInTheMainWindowAndASecondStartShowsIt() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.Folder(tovek::kRootIndex, "Kept") > 0);
    QCOMPARE(store.Engine().SaveStore(), tovek::kDone);
    tovek::StoreEngine engine;  // the process's engine: not open yet
    ImageDisks disks(store.Image().toStdString());
    MessageLog messages;
    CTovekApp app(&engine, &disks);
    app.SetSplashMs(0);
    app.SetMirrorBase(store.MirrorBase());
    QStringList listed;
    bool handed_over = false;
    Answers answers(
        {{"CSelectDriveDlg", [](QDialog* d) { d->accept(); }},
         {"CCheckPassWordDlg", [](QDialog* d) { TypePassword(d, "secret"); }},
         {"CTovekDlg", [&](QDialog* d) {
            // Hidden, the window goes on; a second start brings it back.
            d->hide();
            handed_over = CTovekApp::HandOverToRunningInstance(CTovekApp::InstanceServerName());
          }},
         {"CTovekDlg", [&](QDialog* d) {
            listed = static_cast<CTovekDlg*>(d)->ListNames();
            d->reject();
          }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen,
             QStringList({"CSelectDriveDlg", "CCheckPassWordDlg", "CTovekDlg", "CTovekDlg"}));
    QCOMPARE(listed, QStringList({"Kept"}));
    QVERIFY(handed_over);
    QVERIFY(engine.IsOpen());
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  void AStoreThatCannotBeReadIsToldAndTheWindowStillOpens() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    tovek::StoreEngine engine;
    ImageDisks disks((store.Path() + "/gone.img").toStdString());
    MessageLog messages;
    CTovekApp app(&engine, &disks);
    app.SetSplashMs(0);
    app.SetMirrorBase(store.MirrorBase());
    bool empty = false;
    Answers answers({{"CSelectDriveDlg", [](QDialog* d) { d->accept(); }},
                     {"CCheckPassWordDlg", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"CTovekDlg", [&](QDialog* d) {
                        empty = static_cast<CTovekDlg*>(d)->ListNames().isEmpty();
                        d->reject();
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen.size(), 3);
    QVERIFY(empty);
    QCOMPARE(messages.shown.size(), 1);
    const QString prefix = Text(61001).section(QStringLiteral("%1"), 0, 0);
    QVERIFY2(messages.shown.front().text.startsWith(prefix), qPrintable(messages.shown.front().text));
    QVERIFY(messages.shown.front().text.contains("cannot open"));
    QVERIFY(!engine.IsOpen());
  }
};

TOVEK_GUI_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
