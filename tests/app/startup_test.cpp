// The road from start to the main window and back (TovekApp::InitInstance)
// with a fake disk library whose disk is a real store image.  The modal
// dialogs are answered as they come up.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include <cstring>
#include <functional>
#include <memory>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "app/PasswordDialog.h"
#include "widgets/IconButton.h"
#include "mainwindow/MainWindow.h"
#include "app/TovekApp.h"
#include "platform/DiskHold.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"
#include "widgets/TextIds.h"

namespace {

// The fake library, but its disk H: is the test store's image.
class ImageDisks : public FakeDiskLibrary {
 public:
  // The disk answers to the password "secret", which the tests type to get past the password
  // dialog.
  explicit ImageDisks(const std::string& image) : image_(image) {
    Disk disk = MakeDisk(u'H', 3, u"demo.img 6 MiB");
    disk.password = u"secret";
    AddDisk(disk);
  }
  // The disk number is ignored: whichever disk is asked for, the program is led to the image. A
  // test can pass a path with no file behind it to get an unreadable store.
  std::string DevicePathForNumber(uint32_t) override { return image_; }

 private:
  std::string image_;
};

// The program as the tests start it on a test store's image: no splash,
// the store's own mirror folder, every message box recorded.
struct ProgramOn {
  // app keeps working with the engine and the disks through the pointers given here, so both are
  // declared before it: they are built earlier and destroyed later.
  explicit ProgramOn(const TestStore& store)
      : disks(store.Image().toStdString()), app(&engine, &disks) {
    app.SetSplashMs(0);
    app.SetMirrorBase(store.MirrorBase());
  }
  // A fresh engine, not the one inside the test store, so the program has to mount the image
  // itself. The tests unpack this struct with a structured binding, which follows the declaration
  // order: engine, disks, messages, app.
  tovek::StoreEngine engine;
  ImageDisks disks;
  MessageLog messages;
  tovek::TovekApp app;
};

// Plays one answer into each top-level modal dialog as it comes up.
class Answers : public QObject {
 public:
  struct Step {
    // The class name as Qt's meta object reports it, namespace included, such as
    // "tovek::DriveDialog".
    const char* window;
    std::function<void(QDialog*)> act;
  };
  // InitInstance blocks while its dialogs run their own event loops, and those loops are what
  // fires this timer. The object must therefore exist before InitInstance is called. Steps are
  // matched strictly in order, one per tick.
  explicit Answers(QList<Step> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal == nullptr) {
        // The main window is not modal: it may hide without ending.
        for (QWidget* w : QApplication::topLevelWidgets()) {
          // Visibility matters: a hidden main window gets no answer until something shows it
          // again, and the hand-over test relies on that.
          if (w->isVisible() && qobject_cast<tovek::MainWindow*>(w) != nullptr) {
            modal = static_cast<QDialog*>(w);
          }
        }
      }
      // Nothing to answer yet; the next tick looks again.
      if (modal == nullptr || !modal->isVisible()) return;
      const QLatin1String window(modal->metaObject()->className());
      // The wait window uses up no step and leaves no trace in seen, since whether a tick catches
      // it depends on timing.
      if (window == QLatin1String("tovek::WaitWindow")) return;  // closes on its own
      if (steps_.isEmpty() || window != steps_.front().window) {
        // Not the expected window: note it and close it, so a wrong road
        // fails the test instead of hanging it.
        seen << QStringLiteral("unexpected ") + window;
        modal->reject();
        return;
      }
      // Noted before the action runs, so the entry is there even if the action closes the window
      // or ends the program.
      seen << steps_.front().window;
      // The step is taken off the list first, so the next tick compares with the one after it,
      // even when the same dialog is still up, as after a wrong password.
      steps_.takeFirst().act(modal);
    });
    // Five milliseconds between looks keeps the tests quick while leaving the dialogs' own events
    // time to run.
    timer_.start(5);
  }
  // The windows answered, in order. A surprise is listed with the prefix "unexpected ", so
  // comparing the list or its size also catches extra windows.
  QStringList seen;

 private:
  QList<Step> steps_;
  QTimer timer_;
};

// accept() runs the dialog's password check just as the OK button does, so a wrong password leaves
// the dialog standing for the next step.
void TypePassword(QDialog* dlg, const QString& password) {
  dlg->findChild<QLineEdit*>()->setText(password);
  dlg->accept();
}

// A private runtime folder, so the hand-over socket is this test's own.
QString Text(int id) { return LanguageText(id); }

// The image's bytes and modification time, to show a session wrote nothing.
struct ImageState {
  // A file that cannot be read leaves the bytes empty and the time zero, so a comparison only
  // means something for an image that exists.
  explicit ImageState(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    struct stat st {};
    // stat gives the time in nanoseconds, finer than the milliseconds of QFileInfo, so a quick
    // rewrite is more likely to be noticed.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) mtime = st.st_mtim;
  }
  // The time is compared along with the bytes, because writing back identical contents would
  // otherwise go unseen.
  bool operator==(const ImageState& o) const {
    return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
  QByteArray bytes;
  timespec mtime{};
};

// The root's entries as a fresh mount of the image sees them.
QStringList StoredRoot(const QString& image) {
  // A second engine reads from the file, so the result is what was really saved and not what the
  // program's engine still holds in memory.
  tovek::StoreEngine engine;
  // A failed mount returns a marker entry instead of an empty list, so it cannot pass for an empty
  // root.
  if (!engine.MountStore(image.toStdString(), 0, 0).ok()) return {"<no mount>"};
  return TestStore::Children(engine, tovek::kRootIndex);
}

}  // namespace

// Each test prepares a store, queues the answers and calls InitInstance, which returns only when
// the program has ended. What happens inside is gathered by the answer steps in local variables
// and compared afterwards. Image contents are saved before the start because the program reads the
// file and not the preparing engine's memory.
class StartupTest : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so messages can be compared with the same English texts
  // throughout.
  LanguageSandbox language_{"english"};

 private slots:
  // The count of wrong passwords is process-wide: the test with three of them would otherwise
  // leave no tries for those after it.
  void init() { ResetFailedAttemptsForTesting(); }

  void CancelInTheDriveDialogEndsSilently() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    ImageDisks disks(store.Image().toStdString());
    MessageLog messages;
    // The test store's own engine will do here, as the road ends at the first dialog.
    tovek::TovekApp app(&store.Engine(), &disks);
    app.SetSplashMs(0);
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->reject(); }}});
    // Cancelling is a normal end: exit code 0 and no message.
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen, QStringList({"tovek::DriveDialog"}));
    QVERIFY(messages.shown.isEmpty());
  }

  void DriveDialogWithoutDiskFieldsStopsWithAMessage() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    FakeDiskLibrary disks;
    // Built by hand instead of with MakeDisk, because the entry has to be malformed.
    FakeDiskLibrary::Disk broken;
    broken.letter = u'H';
    broken.text = u"xH listed, but its entry has no colon";  // so no disk fields
    disks.AddDisk(broken);
    MessageLog messages;
    tovek::TovekApp app(&store.Engine(), &disks);
    app.SetSplashMs(0);
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }}});
    // The exit code is 1, which sets this failure apart from a cancelled dialog, where it is 0.
    QCOMPARE(app.InitInstance(), 1);
    QCOMPARE(messages.Texts(), QStringList({Text(tovek::kTextNoDiskChosen)}));
    QCOMPARE(answers.seen, QStringList({"tovek::DriveDialog"}));  // no password dialog
  }

  void WrongPasswordsThreeTimesEndSilently() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    ImageDisks disks(store.Image().toStdString());
    MessageLog messages;
    tovek::TovekApp app(&store.Engine(), &disks);
    app.SetSplashMs(0);
    auto wrong = [](QDialog* d) { TypePassword(d, "guess"); };
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", wrong},
                     {"tovek::PasswordDialog", wrong},
                     {"tovek::PasswordDialog", wrong}});
    // Running out of tries counts as a quiet end too, with the same exit code as Cancel.
    QCOMPARE(app.InitInstance(), 0);
    // One drive dialog and three password tries. A fourth request for the password would be noted
    // as unexpected and make this 5.
    QCOMPARE(answers.seen.size(), 4);
    QVERIFY(app.MainWindow() == nullptr);
    // The mirror folder must not appear before a password has been accepted.
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  void TheRoadEndsInTheMainWindowAndASecondStartShowsIt() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.Folder(tovek::kRootIndex, "Kept") > 0);
    // Without this save the folder would exist only in the test store's engine, and the program's
    // own engine would mount an image without it.
    QVERIFY(store.Engine().SaveStore().ok());
    tovek::StoreEngine engine;  // the process's engine: not open yet
    ImageDisks disks(store.Image().toStdString());
    MessageLog messages;
    tovek::TovekApp app(&engine, &disks);
    app.SetSplashMs(0);
    app.SetMirrorBase(store.MirrorBase());
    QStringList listed;
    bool handed_over = false;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow",
                      [&](QDialog* d) {
                        // Hidden, the window goes on; a second start brings it back.
                        d->hide();
                        // Plays the second start from inside the same process. The window was just
                        // hidden, so the next step can only match once the hand-over has shown it
                        // again.
                        handed_over = tovek::TovekApp::HandOverToRunningInstance(
                            tovek::TovekApp::InstanceServerName());
                      }},
                     {"tovek::MainWindow", [&](QDialog* d) {
                        listed = ListNames(static_cast<tovek::MainWindow*>(d));
                        d->reject();
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen, QStringList({"tovek::DriveDialog", "tovek::PasswordDialog",
                                        "tovek::MainWindow", "tovek::MainWindow"}));
    QCOMPARE(listed, QStringList({"Kept"}));
    QVERIFY(handed_over);
    // Ending the window leaves the store mounted in the engine the caller supplied.
    QVERIFY(engine.IsOpen());
    QVERIFY(messages.shown.isEmpty());
    // The mirror is gone by the time InitInstance returns.
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  void AStoreThatCannotBeReadIsToldAndTheWindowStillOpens() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    tovek::StoreEngine engine;
    // The folder exists but this file does not, so the drive and password dialogs succeed and only
    // the mount fails.
    ImageDisks disks((store.Path() + "/gone.img").toStdString());
    MessageLog messages;
    tovek::TovekApp app(&engine, &disks);
    app.SetSplashMs(0);
    app.SetMirrorBase(store.MirrorBase());
    bool empty = false;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow", [&](QDialog* d) {
                        empty = ListNames(static_cast<tovek::MainWindow*>(d)).isEmpty();
                        d->reject();
                      }}});
    // An unreadable store does not change the exit code; it is told in a message and the window
    // opens empty.
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen.size(), 3);
    QVERIFY(empty);
    QCOMPARE(messages.shown.size(), 1);
    // Keeps the text before the placeholder: "Bad store: %1." would give "Bad store: ". The reason
    // put in its place is checked separately below.
    const QString prefix = Text(tovek::kTextStoreUnreadable).section(QStringLiteral("%1"), 0, 0);
    QVERIFY2(messages.shown.front().text.startsWith(prefix),
             qPrintable(messages.shown.front().text));
    QVERIFY(messages.shown.front().text.contains("cannot open"));
    QVERIFY(!engine.IsOpen());
  }

  // ---- One writer per disk, saving, ending ----

  void EndedBySignalRightAfterNewFolderKeepsTheFolderAndWipesTheMirror() {
    // Each signal gets a new store and a new program, so nothing saved in one round can satisfy
    // the next.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      qInfo() << "signal" << signal_number;
      ScopedEnvDir runtime("XDG_RUNTIME_DIR");
      TestStore store;
      QVERIFY(store.Ok());
      ProgramOn program(store);
      // Names the members in their declaration order; a reordering of ProgramOn has to be carried
      // over to each such line.
      auto& [engine, disks, messages, app] = program;
      bool mirror_had_it = false;
      Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                       {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                       {"tovek::MainWindow",
                        [](QDialog* d) {
                          // The command opens a modal dialog, so it is posted to run after this
                          // step returns. Qt does not fire a timer again while its handler is
                          // still running, so a dialog opened directly from here would never be
                          // answered.
                          QTimer::singleShot(0, d, [d] {
                            static_cast<tovek::MainWindow*>(d)->OnCommand(tovek::cmd::kNewFolder);
                          });
                        }},
                       {"tovek::FolderNameDialog",
                        [](QDialog* d) {
                          d->findChild<QLineEdit*>()->setText("Made");
                          d->accept();
                        }},
                       {"tovek::MainWindow", [&](QDialog* d) {
                          mirror_had_it =
                              ListNames(static_cast<tovek::MainWindow*>(d)).contains("Made");
                          // Hidden, nothing but the signal can end the window.
                          d->hide();
                          ::kill(::getpid(), signal_number);
                        }}});
      // Exit code 0 shows that the signal was turned into an ordinary end; its default action
      // would have killed the process here.
      QCOMPARE(app.InitInstance(), 0);
      QCOMPARE(answers.seen,
               QStringList({"tovek::DriveDialog", "tovek::PasswordDialog", "tovek::MainWindow",
                            "tovek::FolderNameDialog", "tovek::MainWindow"}));
      QVERIFY(mirror_had_it);
      QVERIFY(messages.shown.isEmpty());
      // Nobody pressed save: the folder must already be in the image, or be put there on the way
      // out.
      QCOMPARE(StoredRoot(store.Image()), QStringList({"Made"}));
      QVERIFY(!QFileInfo::exists(store.MirrorBase()));
    }
  }

  void AnEndSignalCancelsAnOpenDialogBeforeTheWindowEnds() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    ProgramOn program(store);
    auto& [engine, disks, messages, app] = program;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow",
                      [](QDialog* d) {
                        // Posted for the same reason as in the signal test above: this step must
                        // return before the name dialog comes up.
                        QTimer::singleShot(0, d, [d] {
                          static_cast<tovek::MainWindow*>(d)->OnCommand(tovek::cmd::kNewFolder);
                        });
                      }},
                     {"tovek::FolderNameDialog", [&app](QDialog* d) {
                        // The name is filled in but never accepted, so a folder called "Never" in
                        // the image would mean the signal had confirmed the dialog.
                        d->findChild<QLineEdit*>()->setText("Never");
                        // Hidden, nothing but the signal can end the main window.
                        app.MainWindow()->hide();
                        ::kill(::getpid(), SIGTERM);
                        // Runs the event loop until the signal has closed the dialog, and gives up
                        // after the macro's time limit. The close is thus seen while the name
                        // dialog's step is still active.
                        QTRY_VERIFY(!d->isVisible());
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen, QStringList({"tovek::DriveDialog", "tovek::PasswordDialog",
                                        "tovek::MainWindow", "tovek::FolderNameDialog"}));
    // An empty root, and a readable one, since a failed mount would return the marker entry.
    QCOMPARE(StoredRoot(store.Image()), QStringList());
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  // An end signal while the save-to dialog is open closes it without its
  // "really cancel?" question (nobody may be there to answer it), the
  // export behind it writes nothing, and the program ends.
  void AnEndSignalWithTheSaveToDialogOpenEndsWithoutAQuestion() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    // The home folder is replaced by an empty one, so the check at the end can tell whether the
    // export left files there.
    ScopedEnvDir home("HOME");
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.File(tovek::kRootIndex, "a.txt", "stored a"));
    QVERIFY(store.Engine().SaveStore().ok());
    ProgramOn program(store);
    auto& [engine, disks, messages, app] = program;
    bool save_to_closed = false;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow",
                      [](QDialog* d) {
                        QTimer::singleShot(0, d, [d] {
                          auto* window = static_cast<tovek::MainWindow*>(d);
                          // The export works on the selection, so the row has to be selected
                          // before the command is sent.
                          QVERIFY(SelectListRow(window, "a.txt"));
                          window->OnCommand(tovek::cmd::kExport);
                        });
                      }},
                     // Its last question is answered OK by the message log.
                     {"tovek::OperationListDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::SaveToDialog", [&](QDialog* d) {
                        // Hidden, nothing but the signal can end the main window.
                        app.MainWindow()->hide();
                        ::kill(::getpid(), SIGTERM);
                        QTRY_VERIFY(!d->isVisible());
                        // Reached only if the wait above succeeded, because on failure the macro
                        // returns from this lambda. The flag carries the result out to the test.
                        save_to_closed = true;
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen,
             QStringList({"tovek::DriveDialog", "tovek::PasswordDialog", "tovek::MainWindow",
                          "tovek::OperationListDialog", "tovek::SaveToDialog"}));
    QVERIFY(save_to_closed);
    // The operation list's own last question, and nothing after it.
    QCOMPARE(messages.Texts(), QStringList({Text(tovek::kTextOperationQuestion)}));
    // Looks at files directly in the home folder only; folders the program makes there for itself
    // do not count.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList());
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  void AStoreWithLeaksOnlyIsWritable() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.Folder(tovek::kRootIndex, "Kept") > 0);
    // What a save cut short leaves: a record and a block nobody reaches.
    store.Engine().MutableRecordMap()[50] = 1;
    // Both map entries are marked as taken though no entry in the tree leads to them. That wastes
    // space but breaks no list, so the store may still be written.
    store.Engine().MutableBlockMap()[20] = tovek::kBlockUsed;
    QVERIFY(store.Engine().SaveStore().ok());
    ProgramOn program(store);
    auto& [engine, disks, messages, app] = program;
    bool writable = false;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow", [&](QDialog* d) {
                        writable = static_cast<tovek::MainWindow*>(d)->StoreWritable();
                        d->reject();
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QVERIFY(writable);
    // Leaks are not even reported: no message, and below no reason for being read-only.
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(app.ReadOnlyReason().isEmpty());
  }

  void AStoreWithLostEntriesIsWritableAndSaysOnceThatARepairBringsThemBack() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    const int docs = store.Folder(tovek::kRootIndex, "Docs");
    QVERIFY(store.File(docs, "a.txt", "alpha"));
    const int other = store.Folder(tovek::kRootIndex, "Other");
    QVERIFY(other > 0);
    // Docs with its file in no list, as a move cut short can leave it.
    tovek::EntryRecord root = store.Engine().Record(tovek::kRootIndex);
    // The root's list ran from Docs to Other. Starting it at Other skips Docs, and with it a.txt,
    // while both records stay in the store.
    root.FirstChild = static_cast<int16_t>(other);
    QVERIFY(store.Engine().PutRecord(tovek::kRootIndex, root).ok());
    QVERIFY(store.Engine().SaveStore().ok());
    ProgramOn program(store);
    auto& [engine, disks, messages, app] = program;
    bool writable = false;
    // Starts at a value no list can have, so a main window step that never ran cannot pass the
    // comparison with 1.
    qsizetype shown_before_window = -1;
    QStringList listed;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow", [&](QDialog* d) {
                        auto* w = static_cast<tovek::MainWindow*>(d);
                        writable = w->StoreWritable();
                        // Taken before anything is done in the window, to show that the message
                        // came during start-up.
                        shown_before_window = messages.shown.size();
                        listed = ListNames(w);
                        // A refresh reads the store again but must not repeat the message; the
                        // full list of texts is compared after the end.
                        w->OnRefresh();
                        d->reject();
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QVERIFY(writable);
    QVERIFY(app.ReadOnlyReason().isEmpty());
    QCOMPARE(listed, QStringList({"Other"}));
    QCOMPARE(shown_before_window, 1);
    // The count is 1 although two records are out of reach: a.txt still hangs below Docs, so only
    // Docs itself is lost.
    QCOMPARE(messages.Texts(), QStringList({Text(tovek::kTextLostEntriesOne).arg(1)}));
    QVERIFY(messages.Texts().front().contains("tovek-cli fsck --repair"));
  }

  void ABrowseOnlySessionWritesNothing() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    const int folder = store.Folder(tovek::kRootIndex, "Docs");
    QVERIFY(folder > 0);
    QVERIFY(store.File(folder, "a.txt", "alpha"));
    QVERIFY(store.Engine().SaveStore().ok());
    // Taken after the last save by the test and before the program starts, so any difference at
    // the end is the program's doing.
    const ImageState before(store.Image());
    ProgramOn program(store);
    auto& [engine, disks, messages, app] = program;
    QStringList inside;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow", [&](QDialog* d) {
                        auto* w = static_cast<tovek::MainWindow*>(d);
                        QVERIFY(w->StoreWritable());
                        // Opens Docs, the first and only entry below the tree's root.
                        w->OnTreeDoubleClick(w->Tree()->model()->index(0, 0, TreeRoot(w)));
                        inside = ListNames(w);
                        w->OnBack();
                        w->OnRefresh();
                        d->reject();
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    QCOMPARE(answers.seen.size(), 3);
    QCOMPARE(inside, QStringList({"a.txt"}));
    // Opening a folder, going back and refreshing must not write even the same bytes again, as the
    // modification time is compared too.
    QVERIFY(before == ImageState(store.Image()));
  }

  void ADamagedStoreOpensForBrowsingAndExportOnly() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    TestStore store;
    QVERIFY(store.Ok());
    const int folder = store.Folder(tovek::kRootIndex, "Docs");
    QVERIFY(store.File(folder, "a.txt", "alpha"));
    QVERIFY(store.Folder(tovek::kRootIndex, "Other") > 0);
    // The second entry of the root links back to the first: a cycle.
    tovek::EntryRecord r =
        store.Engine().Record(TestStore::Child(store.Engine(), tovek::kRootIndex, "Other"));
    // Docs already leads to Other; with this link Other leads back to Docs, and following the list
    // would never end.
    r.NextSibling = static_cast<int16_t>(folder);
    QVERIFY(store.Engine()
                .PutRecord(TestStore::Child(store.Engine(), tovek::kRootIndex, "Other"), r)
                .ok());
    QVERIFY(store.Engine().SaveStore().ok());
    const ImageState before(store.Image());

    ProgramOn program(store);
    auto& [engine, disks, messages, app] = program;
    // All three start as the opposite of what is expected, so the test fails if the main window
    // step is never reached.
    bool writable = true, new_folder_shown = true, import_shown = true;
    QStringList listed;
    Answers answers({{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }},
                     {"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }},
                     {"tovek::MainWindow", [&](QDialog* d) {
                        auto* w = static_cast<tovek::MainWindow*>(d);
                        writable = w->StoreWritable();
                        new_folder_shown = w->NewFolderButton()->isVisible();
                        import_shown = w->ImportButton()->isVisible();
                        listed = ListNames(w);
                        // The key or menu route offers no dialog either.
                        w->OnCommand(tovek::cmd::kNewFolder);
                        d->reject();
                      }}});
    QCOMPARE(app.InitInstance(), 0);
    // No folder name dialog appears here, although the step sent the new-folder command.
    QCOMPARE(answers.seen,
             QStringList({"tovek::DriveDialog", "tovek::PasswordDialog", "tovek::MainWindow"}));
    QVERIFY(!writable);
    QVERIFY(!new_folder_shown);
    QVERIFY(!import_shown);
    // The order of the entries is not part of this test, so it is evened out before comparing.
    listed.sort();
    // Each name appears once: the listing stops when the cycle returns to Docs.
    QCOMPARE(listed, QStringList({"Docs", "Other"}));
    QCOMPARE(messages.shown.size(), 1);
    const QString prefix = Text(tovek::kTextStoreDamaged).section(QStringLiteral("%1"), 0, 0);
    QVERIFY2(messages.shown.front().text.startsWith(prefix),
             qPrintable(messages.shown.front().text));
    QVERIFY2(messages.shown.front().text.contains("reached a second time"),
             qPrintable(messages.shown.front().text));
    QVERIFY(before == ImageState(store.Image()));
  }

  void ADiskInUseByAnotherProgramIsToldAndNotWritten() {
    struct Case {
      const char* what;
      tovek::HoldMode other;
      int message;
      // Whether the start-up gets as far as the password and the main window.
      bool window;
    };
    // A writer elsewhere shuts the program out altogether, while a reader only takes away its
    // right to write.
    const Case cases[] = {
        {"another program writes", tovek::HoldMode::kExclusive, tovek::kTextDiskInUseEnds, false},
        {"another program reads", tovek::HoldMode::kShared, tovek::kTextDiskInUseReadOnly, true},
    };
    for (const Case& c : cases) {
      qInfo() << c.what;
      ScopedEnvDir runtime("XDG_RUNTIME_DIR");
      TestStore store;
      QVERIFY(store.Ok());
      QVERIFY(store.Folder(tovek::kRootIndex, "Kept") > 0);
      QVERIFY(store.Engine().SaveStore().ok());
      const ImageState before(store.Image());
      std::unique_ptr<tovek::DiskHold> other;
      // Taken before the program starts and kept in other until the round ends, so the disk is in
      // use for the whole session. Zero means the hold was obtained.
      QCOMPARE(tovek::DiskHold::Take(store.Image().toStdString(), c.other, &other), 0);

      ProgramOn program(store);
      auto& [engine, disks, messages, app] = program;
      bool writable = true;
      QStringList listed;
      // The disk is looked at before the password: a disk another program
      // writes ends the start-up without asking for it.
      QList<Answers::Step> steps{{"tovek::DriveDialog", [](QDialog* d) { d->accept(); }}};
      if (c.window) {
        steps.append({"tovek::PasswordDialog", [](QDialog* d) { TypePassword(d, "secret"); }});
        steps.append({"tovek::MainWindow", [&](QDialog* d) {
                        writable = static_cast<tovek::MainWindow*>(d)->StoreWritable();
                        listed = ListNames(static_cast<tovek::MainWindow*>(d));
                        d->reject();
                      }});
      }
      // Answers works on its own copy of the list, so steps keeps its size for the comparison
      // below.
      Answers answers(steps);
      QCOMPARE(app.InitInstance(), 0);
      // One window when another program writes, three when it only reads.
      QCOMPARE(answers.seen.size(), steps.size());
      QCOMPARE(messages.Texts(), QStringList({Text(c.message)}));
      if (c.window) {
        QVERIFY(!writable);
        QCOMPARE(listed, QStringList({"Kept"}));
        QCOMPARE(app.ReadOnlyReason(), QString::fromUtf8(tovek::kDiskInUseText));
      }
      QVERIFY(before == ImageState(store.Image()));
    }
  }

  void TheHandOverKeepsALiveServerAndReplacesAStaleSocket() {
    ScopedEnvDir runtime("XDG_RUNTIME_DIR");
    const QString name = tovek::TovekApp::InstanceServerName();
    // The socket must lie inside this test's runtime folder, or the rounds below could meet a real
    // running copy.
    QVERIFY(name.startsWith(runtime.path() + "/"));
    {
      // Another copy listens: a second copy leaves its socket alone.
      QLocalServer first;
      QVERIFY(first.listen(name));
      tovek::StoreEngine engine;
      FakeDiskLibrary disks;
      tovek::TovekApp second(&engine, &disks);
      // The second copy learns that another one runs and takes no part in listening.
      QCOMPARE(second.StartInstanceServer(name), tovek::TovekApp::InstanceServer::kOtherRuns);
      QLocalSocket client;
      client.connectToServer(name);
      // The connection proves that the first server's socket file is still in place and still
      // bound to it. It needs no event loop on the server's side, since the system queues it.
      QVERIFY(client.waitForConnected(2000));
    }
    {
      // A socket file nobody answers on (its program was killed).
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const QByteArray path = QFile::encodeName(name);
      // The structure was zeroed, which supplies the terminator that is not copied here. The path
      // has to be shorter than sun_path.
      std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
      // bind creates the socket file, and closing the descriptor does not remove it. As listen is
      // never called, connecting to it is refused, just as after a crash.
      QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
      QVERIFY(QFileInfo::exists(name));
      tovek::StoreEngine engine;
      FakeDiskLibrary disks;
      tovek::TovekApp app(&engine, &disks);
      // The dead file must be replaced, where the live one above was left alone.
      QCOMPARE(app.StartInstanceServer(name), tovek::TovekApp::InstanceServer::kListening);
      // The new server has to be reachable under the name, beyond merely reporting that it
      // listens.
      QVERIFY(tovek::TovekApp::HandOverToRunningInstance(name));
    }
  }

  void WithoutAPrivateRuntimeFolderTheSocketLivesInAFolderOfTheUsersOwn() {
    const QByteArray saved_runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray saved_cache = qgetenv("XDG_CACHE_HOME");
    // Both a missing runtime folder and one that others may enter must lead to the same fallback
    // below the home folder.
    for (const bool shared_runtime : {false, true}) {
      qInfo() << (shared_runtime ? "a runtime folder others may enter" : "no runtime folder");
      ScopedEnvDir home("HOME");
      // A temporary folder is private when created, so its mode is widened to 0755 to make it one
      // that others may enter.
      QTemporaryDir open_folder;
      ::chmod(QFile::encodeName(open_folder.path()).constData(), 0755);
      if (shared_runtime) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open_folder.path()));
      } else {
        qunsetenv("XDG_RUNTIME_DIR");
      }
      // With no cache folder set, the path has to be worked out from the home folder, which is
      // this round's own.
      qunsetenv("XDG_CACHE_HOME");
      const QString name = tovek::TovekApp::InstanceServerName();
      // Opened to others meanwhile: closed again before it is used.
      ::chmod(QFile::encodeName(home.path() + "/.cache/tovek").constData(), 0755);
      // The first call created the folder, and its mode has been loosened since. Asking for the
      // name again must tighten it, not just return the same path.
      const QString again = tovek::TovekApp::InstanceServerName();
      // The environment is put back before the comparisons, because a failing one leaves the
      // function at once and later tests would run with the changed values.
      qputenv("XDG_RUNTIME_DIR", saved_runtime);
      // Restored only if it held something, so a variable that was unset stays unset.
      if (!saved_cache.isEmpty()) qputenv("XDG_CACHE_HOME", saved_cache);
      QCOMPARE(name, home.path() + "/.cache/tovek/Morvia.tovek");
      QCOMPARE(again, name);
      struct stat st {};
      QCOMPARE(::stat(QFile::encodeName(home.path() + "/.cache/tovek").constData(), &st), 0);
      // The mask drops the file type and keeps the permissions: a folder's 040700 becomes 0700.
      // Had the second call changed nothing, this would read 0755.
      QCOMPARE(st.st_mode & 0777, 0700u);
    }
  }
};

TOVEK_GUI_TEST_MAIN(StartupTest)
#include "startup_test.moc"
