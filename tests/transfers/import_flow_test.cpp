// The import in the main window on a real store (an image file) reached
// through a wrapping environment that can fail the Nth write or hold a big
// write until the test lets it go: the question, the room check in whole
// blocks, duplicates, files left out with their reasons, a disk that fails
// mid-import, Cancel mid-file, drops on the views, the free space after.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "mainwindow/ImportCommands.h"
#include "mainwindow/StoreBrowser.h"
#include "store/EntryNode.h"
#include "widgets/SizeText.h"
#include "mainwindow/MainWindow.h"
#include "widgets/WaitWindow.h"
#include "store/ImportRoom.h"
#include "store/StoreFormatter.h"
#include "transfers/ExistingFileQuestion.h"
#include "transfers/ImportFlow.h"
#include "widgets/LanguageResources.h"
#include "transfers/TransferTexts.h"
#include "widgets/TextIds.h"

using tovek::kRootIndex;
using End = tovek::ImportOutcome::End;
using tovek::MainWindow;
using tovek::SelectedDisk;

namespace {

// The tests size their filler files with this, so it has to equal the store's own block size, or
// LeaveFreeBlocks leaves a different number of blocks free.
constexpr int64_t kBlock = 32768;

// The default environment with two faults a test can switch on: the Nth
// write from now fails, and the first write of at least hold_length bytes
// waits until Release().  A read-only switch refuses every write open.
class GatedEnv : public tovek::Env {
 public:
  // The read-only refusal comes before the real open, so the image is not touched. An error from
  // the default environment is passed on as it is, with *device left alone. Each wrapped device
  // keeps a plain pointer to this object, so the environment must outlive what it opens.
  int Open(const std::string& path, tovek::OpenMode mode,
           std::unique_ptr<tovek::Device>* device) override {
    if (read_only && mode == tovek::OpenMode::kReadWrite) return EROFS;
    std::unique_ptr<tovek::Device> inner;
    if (int err = tovek::Env::Default()->Open(path, mode, &inner); err != 0) return err;
    *device = std::make_unique<GatedDevice>(this, std::move(inner));
    return 0;
  }
  // Counts from now: the counter goes back to zero first, and all devices of this environment
  // share it. The fault hits one write: with n = 2 the first passes, the second fails, and the
  // third passes again. Since Write increments before comparing, the initial fail_at of 0 means no
  // fault.
  void FailWrite(int n) {
    writes = 0;
    fail_at = n;
  }
  // A length of 0 switches the hold off. Nothing sets released back to false, so a hold asked for
  // after Release() does not stop a write.
  void HoldWritesOf(int64_t length) { hold_length = length; }
  // The flag changes under the mutex, so a writer cannot test it, miss the notification and then
  // sleep for good. Calling it twice, or with no writer waiting, does no harm.
  void Release() {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }

  // The counters and switches are atomic because a held write blocks its own thread while the
  // test's thread goes on reading and setting them.
  std::atomic<int> writes{0};
  std::atomic<int> fail_at{0};
  std::atomic<int64_t> hold_length{0};
  // Set just before a write starts to wait and not cleared afterwards. A test polls it to learn
  // that the import is stuck inside a file.
  std::atomic<bool> holding{false};
  // Looked at in Open() alone, so a device that was opened before the switch was set can still
  // write.
  bool read_only = false;
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;

 private:
  class GatedDevice : public tovek::Device {
   public:
    GatedDevice(GatedEnv* env, std::unique_ptr<tovek::Device> inner)
        : env_(env), inner_(std::move(inner)) {}
    int Seek(int64_t offset, tovek::SeekFrom from, int64_t* position) override {
      return inner_->Seek(offset, from, position);
    }
    int Read(void* buffer, int64_t length, int64_t* done) override {
      return inner_->Read(buffer, length, done);
    }
    int Write(const void* buffer, int64_t length, int64_t* done) override {
      // A failing write stops here: nothing reaches the image and *done is not set. Held writes
      // are counted too, since the count comes before the hold.
      if (++env_->writes == env_->fail_at) return EIO;
      if (env_->hold_length > 0 && length >= env_->hold_length) {
        env_->holding = true;
        std::unique_lock lock(env_->mu);
        // The predicate covers a Release() that came before the wait, which then returns at once,
        // and wakeups without a cause. Afterwards the write goes through normally.
        env_->cv.wait(lock, [this] { return env_->released; });
      }
      return inner_->Write(buffer, length, done);
    }
    int Flush() override { return inner_->Flush(); }
    int64_t SectorSize() const override { return inner_->SectorSize(); }
    int64_t Size() const override { return inner_->Size(); }
    bool IsBlockDevice() const override { return inner_->IsBlockDevice(); }

   private:
    GatedEnv* env_;
    std::unique_ptr<tovek::Device> inner_;
  };
};

// A store on an image file, its main window in English, and the import's
// dialogs replaced by the paths a test gives.
struct Fixture {
  // Each step that fails returns early with ok still false, so a test checks ok before it uses
  // anything else. The default 6 << 20 is 6291456 bytes, the space of 192 blocks before the
  // store's own data is taken off.
  explicit Fixture(int64_t image_bytes = 6 << 20) {
    image = dir.path() + "/disk.img";
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(image_bytes)) return;
    file.close();
    QDir(dir.path()).mkpath("src");
    // Formatting uses the default environment, not env, so its writes are not counted or held. The
    // engine below gets env, and the faults act on its devices.
    if (!tovek::FormatArea(tovek::Env::Default(), image.toStdString(), {}).ok()) return;
    engine = std::make_unique<tovek::StoreEngine>(&env);
    ok = engine->OpenStore(u"H:", image.toStdString(), 0, 0).ok();
  }
  // Runs before the members are destroyed. If a check returns from the test while a write is still
  // held, this lets it go, so that taking down the window and engine does not wait on it.
  ~Fixture() { env.Release(); }

  // Gives null unless Initialise() answers 1, so tests wrap the call in QVERIFY. The fixture keeps
  // ownership of the window, and the other helpers that use dlg need this call first.
  MainWindow* Open() {
    dlg = std::make_unique<MainWindow>(engine.get(), &disks, SelectedDisk{image, "H:"}, nullptr,
                                       dir.path() + "/run/tovek/NORVALEDATA");
    if (dlg->Initialise() != 1) return nullptr;
    dlg->show();
    return dlg.get();
  }
  // The picker gives these paths and the list dialog confirms them.
  void Pick(const QStringList& paths) {
    // The lambdas hold their own copy of the paths, because the flow calls them later, when the
    // caller's list may be gone. A second Pick replaces the first.
    tovek::ImportFlow& flow = dlg->Importer()->Flow();
    flow.SetPickFiles([paths](QWidget*) { return std::optional<QStringList>(paths); });
    flow.SetConfirmList(
        [](QWidget*, const QStringList& picked) { return std::optional<QStringList>(picked); });
  }
  // The name may hold folders, such as "one/same.txt", which are made on the way; that is how two
  // sources get the same file name. A failure gives an empty string. The file is closed by the
  // time the caller has the path.
  QString Source(const QString& name, const QByteArray& bytes) {
    const QString path = dir.path() + "/src/" + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
  }
  // Fills the store until blocks blocks are left free.
  bool LeaveFreeBlocks(int64_t blocks) {
    // The filler takes whole blocks exactly: with 100 blocks free and 2 to be left, it is 98 *
    // 32768 = 3211264 bytes long. It goes in through the engine, not the window, and stays in the
    // root as filler.bin, so tests compare names with a list taken afterwards.
    const int64_t used = tovek::FreeRoom(*engine).free_blocks - blocks;
    const QString filler = Source("filler.bin", QByteArray(used * kBlock, 'f'));
    return engine->ImportFile(kRootIndex, filler.toStdString()).ok();
  }
  // Reads the live engine, so it also shows changes that have not been saved; SavedNames gives the
  // disk's side.
  QStringList Names() { return TestStore::Children(*engine, kRootIndex); }
  // The store as the disk holds it: mounted afresh, checked.
  QStringList SavedNames(bool* sound) {
    // This engine is not given env, so switched-on faults do not reach it. *sound is written only
    // after a successful mount, which is why callers start it as false. The marker text matches no
    // expected list, so a failed mount fails the comparison.
    tovek::StoreEngine fresh;
    if (!fresh.OpenStore(u"H:", image.toStdString(), 0, 0).ok()) return {"<cannot mount>"};
    *sound = fresh.CheckStore().empty();
    return TestStore::Children(fresh, kRootIndex);
  }
  QString Text(int id) { return LanguageText(id); }

  LanguageSandbox language{"english"};
  QTemporaryDir dir;
  QString image;
  // Members are destroyed in reverse order: the window goes before the engine it uses, the engine
  // before this environment, which its devices point to, and the folder with the image after them.
  // Keep that order when adding members.
  GatedEnv env;
  std::unique_ptr<tovek::StoreEngine> engine;
  FakeDiskLibrary disks;
  MessageLog messages;
  std::unique_ptr<MainWindow> dlg;
  bool ok = false;
};

QByteArray Bytes(int size, char fill) { return QByteArray(size, fill); }

// topLevelWidgets() also lists hidden windows, so a wait window that was closed but not yet
// deleted must be told apart by its visibility.
bool AnyWaitWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<tovek::WaitWindow*>(w) != nullptr && w->isVisible()) return true;
  }
  return false;
}

}  // namespace

// Each test builds its own Fixture on the stack, so no store, window or message carries over to
// the next, even when a check returns early. The usual course is to prepare the store and sources,
// Open(), give the dialogs' answers, run the import, and then compare the outcome, the messages
// and the store. Slots ending in _data feed rows to the test of the same name.
class ImportFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void CancellingTheQuestionChangesNothing() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    bool picked = false;
    // The picker stands in only to notice a call: the question comes first, so after Cancel no
    // file dialog may appear.
    f.dlg->Importer()->Flow().SetPickFiles([&picked](QWidget*) {
      picked = true;
      return std::optional<QStringList>(QStringList());
    });
    f.messages.answers = {QMessageBox::Cancel};
    const int64_t free_before = f.engine->FreeBytes();
    f.dlg->Importer()->ImportFiles();
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextImportQuestion),
                                              f.Text(tovek::kTextImportCancelled)}));
    QCOMPARE(f.messages.shown[1].icon, QMessageBox::Information);
    QVERIFY(!picked);
    QVERIFY(f.Names().isEmpty());
    QCOMPARE(f.engine->FreeBytes(), free_before);
  }

  void TheRoomCheckCountsWholeBlocks_data() {
    QTest::addColumn<int>("free_blocks");
    QTest::addColumn<bool>("fits");
    QTest::newRow("two files of 1000 bytes into two free blocks") << 2 << true;
    // Together the files hold 2000 bytes, which one block of 32768 could take, but each file needs
    // a block of its own. A check that added up bytes would let this row through.
    QTest::newRow("two files of 1000 bytes into one free block") << 1 << false;
  }
  void TheRoomCheckCountsWholeBlocks() {
    QFETCH(int, free_blocks);
    QFETCH(bool, fits);
    Fixture f;
    QVERIFY(f.ok);
    // Done before the window opens, so the window finds the store already full.
    QVERIFY(f.LeaveFreeBlocks(free_blocks));
    QVERIFY(f.Open());
    const QString a = f.Source("a.txt", Bytes(1000, 'a'));
    const QString b = f.Source("b.txt", Bytes(1000, 'b'));
    f.Pick({a, b});
    const QStringList before = f.Names();
    const int64_t free_before = f.engine->FreeBytes();
    f.dlg->Importer()->ImportFiles();
    const tovek::ImportOutcome& outcome = f.dlg->Importer()->LastOutcome();
    // The need is worked out in both rows, also when the import is then refused.
    QCOMPARE(outcome.need.blocks, 2);
    QCOMPARE(outcome.need.records, 2);
    QVERIFY(f.dlg->isVisible());
    if (fits) {
      QCOMPARE(outcome.end, End::kFinished);
      QCOMPARE(f.Names(), before + QStringList({"a.txt", "b.txt"}));
      QCOMPARE(f.messages.Texts().last(), f.Text(tovek::kTextImportFinished));
      QCOMPARE(f.messages.shown.last().icon, QMessageBox::Information);
    } else {
      QCOMPARE(outcome.end, End::kNoRoom);
      QCOMPARE(f.messages.Texts().last(), f.Text(tovek::kTextImportNoRoom));
      QCOMPARE(f.messages.shown.last().icon, QMessageBox::Warning);
      // The refusal comes before anything is copied: not even the first file, which would have
      // fitted, is in the store.
      QCOMPARE(f.Names(), before);
      QCOMPARE(f.engine->FreeBytes(), free_before);
    }
  }

  // The main window stays on screen, where and as the user left it, through
  // an import: the wait window is modal over it, so nothing hides it, and a
  // window shown again after a hide would be placed anew.
  void TheWindowKeepsItsPlaceAndSizeThroughAnImport() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    // Where a user dragged and sized it: a window manager's place, not one
    // the program set.
    f.dlg->setGeometry(QRect(37, 61, 690, 455));
    // setGeometry marks the window as placed by the program, and Qt keeps such a place when a
    // window is hidden and shown again. With the mark cleared, a hide during the import can show
    // up as a changed position.
    f.dlg->setAttribute(Qt::WA_Moved, false);
    QTRY_COMPARE(f.dlg->geometry(), QRect(37, 61, 690, 455));
    const QRect before = f.dlg->geometry();
    // Returns false so that the window still gets every event. The filter is taken off right after
    // the import, so the count covers the import alone.
    struct HideCounter : QObject {
      int hides = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++hides;
        return false;
      }
    } counter;
    f.dlg->installEventFilter(&counter);
    // 70000 bytes take three blocks, since two hold 65536.
    const QString a = f.Source("a.txt", Bytes(70000, 'a'));
    f.Pick({a});
    f.dlg->Importer()->ImportFiles();
    f.dlg->removeEventFilter(&counter);
    QCOMPARE(f.dlg->Importer()->LastOutcome().end, End::kFinished);
    QCOMPARE(f.Names(), QStringList({"a.txt"}));
    QVERIFY(f.dlg->isVisible());
    QCOMPARE(f.dlg->geometry(), before);
    QCOMPARE(counter.hides, 0);
  }

  void ADuplicateNameKeptBothAddsASecondEntryAndTheFreeSpaceFollows() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    // Two folders, one file name: the first import finds the root empty and the second meets the
    // name. The sizes differ so that their sum tells the outcomes apart.
    const QString first = f.Source("one/same.txt", Bytes(5000, '1'));
    const QString second = f.Source("two/same.txt", Bytes(7000, '2'));
    f.dlg->Importer()->Flow().SetAskExisting([](QWidget*, const tovek::ExistingQuestion&, bool*) {
      return tovek::ExistingFile::kKeepBoth;
    });
    f.Pick({first});
    f.dlg->Importer()->ImportFiles();
    f.Pick({second});
    f.dlg->Importer()->ImportFiles();
    QCOMPARE(f.Names(), QStringList({"same.txt", "same (2).txt"}));
    const int64_t kept = tovek::NodeTreeSize(f.dlg->Browser().RootNode());
    // 5000 + 7000: both contents are there. Replacing would leave 7000 and skipping 5000. This sum
    // counts bytes, while the pane below counts two whole blocks, 65536 bytes.
    QCOMPARE(kept, 12000);
    // The status bar shows the reduced free space after the import: one
    // block for each file.
    QCOMPARE(f.dlg->PaneText(4), tovek::FreeSpaceText(static_cast<double>(f.engine->Capacity() -
                                                                          2 * tovek::kBlockSize)));
  }

  // Importing names the folder holds: the question for each (with the
  // stored size, the local size and time), Replace in the old entry's
  // place, Skip, Keep both as "name (2).txt", and an answer for the rest;
  // the saved store holds what was chosen and is sound.
  void TheNameQuestionReplacesSkipsOrKeepsBoth_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("for_rest");
    // How often the question must be asked. Only a.txt and b.txt clash, so it is 2 when each is
    // asked and 1 when the first answer holds for the rest.
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("names");
    const QStringList same = {"a.txt", "b.txt", "c.txt"};
    QTest::newRow("replace, asked each time")
        << int(tovek::ExistingFile::kReplace) << false << 2 << same;
    QTest::newRow("replace for the rest")
        << int(tovek::ExistingFile::kReplace) << true << 1 << same;
    // Skipping gives the same names as replacing, because c.txt does not clash and is imported in
    // either case; the sizes checked later tell the rows apart.
    QTest::newRow("skip for the rest")
        << int(tovek::ExistingFile::kSkip) << true << 1 << QStringList({"a.txt", "b.txt", "c.txt"});
    // The old entries keep their places, and the new ones follow in the order in which they were
    // picked.
    QTest::newRow("keep both") << int(tovek::ExistingFile::kKeepBoth) << false << 2
                               << QStringList(
                                      {"a.txt", "b.txt", "a (2).txt", "b (2).txt", "c.txt"});
  }
  void TheNameQuestionReplacesSkipsOrKeepsBoth() {
    QFETCH(int, answer);
    QFETCH(bool, for_rest);
    QFETCH(int, questions);
    QFETCH(QStringList, names);
    const auto choice = static_cast<tovek::ExistingFile>(answer);
    Fixture f;
    QVERIFY(f.ok);
    // The old files have 100, 200 and 300 bytes and the new ones 3000, 4000 and 5000, so a size
    // alone shows which file an entry holds.
    const QString old_a = f.Source("old/a.txt", Bytes(100, 'o'));
    const QString old_b = f.Source("old/b.txt", Bytes(200, 'p'));
    const QString old_c = f.Source("old/c.txt", Bytes(300, 'q'));
    for (const QString& path : {old_a, old_b, old_c}) {
      QVERIFY(f.engine->ImportFile(kRootIndex, path.toStdString()).ok());
    }
    QVERIFY(f.engine->SaveStore().ok());
    // c.txt goes away from the store before the import: its name is free.
    QVERIFY(f.engine->DeleteEntry(f.engine->ChildNamed(kRootIndex, "c.txt")).ok());
    // Saved again so that the disk, too, no longer has c.txt when the window opens.
    QVERIFY(f.engine->SaveStore().ok());
    QVERIFY(f.Open());
    const QString a = f.Source("new/a.txt", Bytes(3000, 'A'));
    const QString b = f.Source("new/b.txt", Bytes(4000, 'B'));
    const QString c = f.Source("new/c.txt", Bytes(5000, 'C'));
    QList<tovek::ExistingQuestion> asked;
    // Records each question and gives the row's answer. Setting *all makes that answer stand for
    // the remaining clashes, so the function is not called again for b.txt.
    f.dlg->Importer()->Flow().SetAskExisting(
        [&](QWidget*, const tovek::ExistingQuestion& question, bool* all) {
          asked << question;
          *all = for_rest;
          return choice;
        });
    f.Pick({a, b, c});
    f.dlg->Importer()->ImportFiles();
    const tovek::ImportOutcome& outcome = f.dlg->Importer()->LastOutcome();
    QCOMPARE(outcome.end, End::kFinished);
    QVERIFY(outcome.saved);
    QCOMPARE(asked.size(), questions);
    QCOMPARE(asked[0].path, QString("a.txt"));
    QVERIFY(asked[0].import);
    // The stored size is the old entry's and the local size the new file's; swapped, they would
    // read 3000 and 100.
    QCOMPARE(asked[0].stored_size, 100);
    QCOMPARE(asked[0].local_size, 3000);
    QVERIFY(asked[0].local_modified.isValid());
    if (questions == 2) QCOMPARE(asked[1].stored_size, 200);
    bool sound = false;
    QCOMPARE(f.SavedNames(&sound), names);
    QVERIFY(sound);
    // What each name holds now: the new bytes where the new file went.
    auto size_of = [&](const char* name) {
      const int index = f.engine->ChildNamed(kRootIndex, name);
      // An index of 0 means there is no such child. The -1 differs from every expected size, so a
      // missing entry fails the comparison.
      return index == 0 ? -1 : f.engine->Record(index).Size;
    };
    QCOMPARE(size_of("c.txt"), 5000);
    const bool replaced = choice == tovek::ExistingFile::kReplace;
    // Keep both leaves the old 100 bytes under a.txt just as Skip does; its new bytes are looked
    // for under "a (2).txt" further down.
    QCOMPARE(size_of("a.txt"), replaced ? 3000 : 100);
    QCOMPARE(size_of("b.txt"), replaced ? 4000 : 200);
    // Counts the files replaced, not the questions: it is 2 also when one answer covered both.
    QCOMPARE(outcome.replaced, replaced ? 2 : 0);
    const QString last = f.messages.Texts().last();
    switch (choice) {
      case tovek::ExistingFile::kReplace: QCOMPARE(last, f.Text(tovek::kTextImportFinished)); break;
      case tovek::ExistingFile::kSkip:
        // Both local paths are listed, b as well, though it was skipped by the answer given for a.
        // The message is then checked for b for the same reason.
        QCOMPARE(outcome.skipped_existing, QStringList({a, b}));
        QVERIFY2(last.contains(f.Text(tovek::kTextLeftOutLine)
                                   .arg(b, f.Text(tovek::kTextSkippedExistingEntry))),
                 qPrintable(last));
        break;
      case tovek::ExistingFile::kKeepBoth:
        QCOMPARE(size_of("a (2).txt"), 3000);
        // The text starts as for a plain success: a new name is told as an extra line, not as a
        // failure.
        QVERIFY2(last.startsWith(f.Text(tovek::kTextImportFinished)) &&
                     last.contains(f.Text(tovek::kTextImportRenamedLine).arg(a, "a (2).txt")),
                 qPrintable(last));
        break;
    }
  }

  // The real question box: its text names the entry and both sizes, and
  // its buttons give the answers.
  void TheQuestionShowsBothSizesAndTheLocalTime() {
    // Needs no store or window: the question is filled in by hand and goes straight to the text
    // function and the box.
    LanguageSandbox language{"english"};
    LanguageResources lang;
    lang.Load();
    tovek::ExistingQuestion question;
    question.import = true;
    question.path = "report.txt";
    question.stored_size = 8;
    // 1572864 is 1.5 * 1048576, which the text must show as "1.5 MiB".
    question.local_size = 1572864;
    question.local_modified = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
    const QString text = tovek::ExistingQuestionText(lang, question);
    QVERIFY2(text.startsWith(lang.Text(tovek::kTextImportExistingQuestion).arg("report.txt")),
             qPrintable(text));
    QVERIFY2(text.contains(lang.Text(tovek::kTextExistingInArea).arg("8 B")), qPrintable(text));
    QVERIFY2(text.contains("1.5 MiB"), qPrintable(text));
    QVERIFY2(text.contains(
                 QLocale::system().toString(question.local_modified, QLocale::ShortFormat)),
             qPrintable(text));
    // A stored size of -1 stands for a folder, which has no size to show; the text says so
    // instead.
    question.stored_size = -1;
    QVERIFY(tovek::ExistingQuestionText(lang, question)
                .contains(lang.Text(tovek::kTextExistingFolder)));

    struct Click {
      const char* button;
      bool all;
      tovek::ExistingAnswer answer;
    };
    // Each button is paired with the answer it must give, and between them the rows try the check
    // box both ticked and unticked.
    for (const Click& click : {Click{"replaceButton", true, tovek::ExistingAnswer::kReplace},
                               Click{"keepBothButton", false, tovek::ExistingAnswer::kKeepBoth},
                               Click{"skipButton", false, tovek::ExistingAnswer::kSkip}}) {
      QString shown;
      QTimer timer;
      // AskExistingFile does not return until the box is closed, so the click has to come from a
      // timer that fires in the box's own event loop. Ticks that come before the box is up do
      // nothing, and the next one tries again.
      connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != "existingFileQuestion") return;
        // Read before the click, because the box may be gone once its button is pressed.
        shown = box->text();
        box->findChild<QCheckBox*>("applyToAll")->setChecked(click.all);
        box->findChild<QAbstractButton*>(click.button)->click();
      });
      timer.start(5);
      // Starts as the opposite of the expected value, so a box that leaves it unwritten fails the
      // check.
      bool all = !click.all;
      QCOMPARE(tovek::AskExistingFile(nullptr, lang, question, &all), click.answer);
      QCOMPARE(all, click.all);
      QCOMPARE(shown, tovek::ExistingQuestionText(lang, question));
    }
  }

  void AFileThatCannotBeReadIsLeftOutAndNamed_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("vanished (dangling link)") << "link";
    // Opening a FIFO for reading normally waits until someone writes to it, so an import that
    // simply opened it could hang here instead of failing.
    QTest::newRow("not a regular file (FIFO)") << "fifo";
  }
  void AFileThatCannotBeReadIsLeftOutAndNamed() {
    QFETCH(QString, kind);
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    const QString good = f.Source("good.txt", Bytes(300, 'g'));
    // Only the path is made here. Source() would create a regular file, and both symlink and
    // mkfifo need the name to be free.
    const QString bad = f.dir.path() + "/src/bad.txt";
    if (kind == "link") {
      QCOMPARE(::symlink("/nonexistent/bad.txt", QFile::encodeName(bad).constData()), 0);
    } else {
      QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    }
    // The bad file comes first, to show that the good one after it is still imported.
    f.Pick({bad, good});
    f.dlg->Importer()->ImportFiles();
    const tovek::ImportOutcome& outcome = f.dlg->Importer()->LastOutcome();
    QCOMPARE(outcome.need.bytes, 300);  // the unreadable file counts nothing
    QCOMPARE(outcome.need.unreadable.size(), 1u);
    QCOMPARE(f.Names(), QStringList({"good.txt"}));
    const QString last = f.messages.Texts().last();
    QVERIFY2(last.startsWith(f.Text(tovek::kTextImportPartlyOne).arg(1)), qPrintable(last));
    // Checks that the path is followed by some reason, without fixing the reason's wording.
    QVERIFY2(last.contains(bad + ": "), qPrintable(last));
    QCOMPARE(f.messages.shown.last().icon, QMessageBox::Warning);
  }

  void ADiskWriteFailureStopsTheImportAndLeavesTheStoreSound() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    const QString a = f.Source("a.txt", Bytes(1000, 'a'));
    const QString b = f.Source("b.txt", Bytes(1000, 'b'));
    const QString c = f.Source("c.txt", Bytes(1000, 'c'));
    f.Pick({a, b, c});
    // Set after Open(), so writes made while the window opened do not count. The second write gets
    // EIO and later ones pass, which is why the import can still save the store with a.txt in it.
    f.env.FailWrite(2);  // a's contents are the first write, b's the second
    f.dlg->Importer()->ImportFiles();
    const tovek::ImportOutcome& outcome = f.dlg->Importer()->LastOutcome();
    QCOMPARE(outcome.end, End::kDiskStop);
    // b.txt was begun and failed, so it is not in this list; the message gives it a reason and
    // c.txt the not-started text.
    QCOMPARE(outcome.not_started, QStringList({c}));
    QVERIFY(outcome.saved);
    const QString last = f.messages.Texts().last();
    QVERIFY2(last.startsWith(f.Text(tovek::kTextImportStoppedByDisk)), qPrintable(last));
    QVERIFY2(last.contains(b + ": ") && last.contains(c + ": " + f.Text(tovek::kTextNotStarted)),
             qPrintable(last));
    QCOMPARE(f.Names(), QStringList({"a.txt"}));
    // The live store is checked first and the copy on disk after it, since either could be damaged
    // while the other is whole.
    QVERIFY(f.engine->CheckStore().empty());
    bool sound = false;
    QCOMPARE(f.SavedNames(&sound), QStringList({"a.txt"}));
    QVERIFY(sound);
  }

  void CancelMidFileKeepsTheEarlierFilesSavedAndDropsTheCurrentOne() {
    Fixture f(24 << 20);
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    const QString a = f.Source("a.txt", Bytes(1000, 'a'));
    // Larger than the chunk ring, so reading it waits on the held write.
    const QString big = f.Source("big.bin", Bytes(4 << 20, 'B'));
    const QString c = f.Source("c.txt", Bytes(1000, 'c'));
    f.Pick({a, big, c});
    // a.txt, with 1000 bytes, passes below this limit of 1048576. The test relies on big.bin being
    // written in pieces at least this long: with smaller pieces no write would be held, Cancel
    // would not be clicked, and the clicked check would fail.
    f.env.HoldWritesOf(1 << 20);
    // Every message notes whether a wait window was still on screen.
    QTRY_VERIFY(!AnyWaitWindowShown());
    bool wait_under_message = false;
    // This hook fills f.messages.shown itself, so that Texts() works as in the other tests.
    // Answering Ok also says yes to the import question.
    SetMessageHookForTesting([&](const MessageRecord& record) {
      wait_under_message = wait_under_message || AnyWaitWindowShown();
      f.messages.shown << record;
      return static_cast<int>(QMessageBox::Ok);
    });
    bool clicked = false;
    QString shown_file;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      // Until the write is held there is nothing to cancel, and after one click further ticks must
      // do nothing. If no fitting window is visible yet, clicked stays false and the next tick
      // looks again.
      if (clicked || !f.env.holding) return;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* wait = qobject_cast<tovek::WaitWindow*>(w);
        if (wait == nullptr || wait->CancelButton() == nullptr || !wait->isVisible()) continue;
        // Brings the labels up to date first, so that the tool tip names the file being copied at
        // this moment.
        wait->Refresh();
        shown_file = wait->FileLabel()->toolTip();
        // The click comes before Release(). The other way round, the held write could finish and
        // the import move on before it learned of the cancel.
        wait->CancelButton()->click();
        clicked = true;
        f.env.Release();
      }
    });
    driver.start(5);
    f.dlg->Importer()->ImportFiles();
    driver.stop();
    QVERIFY(clicked);
    QCOMPARE(shown_file, big);
    const tovek::ImportOutcome& outcome = f.dlg->Importer()->LastOutcome();
    QCOMPARE(outcome.end, End::kUserStop);
    QCOMPARE(outcome.not_started, QStringList({c}));
    QCOMPARE(f.Names(), QStringList({"a.txt"}));
    QVERIFY(f.engine->CheckStore().empty());
    bool sound = false;
    QCOMPARE(f.SavedNames(&sound), QStringList({"a.txt"}));
    QVERIFY(sound);
    // FreeBytes() takes off the 1000 bytes of a.txt, not a whole block, so this also shows that
    // nothing of big.bin is still counted as used.
    QCOMPARE(f.engine->FreeBytes(), f.engine->Capacity() - 1000);
    const QString last = f.messages.Texts().last();
    QVERIFY2(last.startsWith(f.Text(tovek::kTextImportStoppedByUserOne).arg(1)), qPrintable(last));
    QVERIFY2(last.contains(big + ": ") && last.contains(c + ": "), qPrintable(last));
    // Covers every message of the run: the wait window has to be gone before one is shown.
    QVERIFY(!wait_under_message);
  }

  void AFolderDroppedOnTheListOrATreeFolderIsImportedWithEverythingInIt_data() {
    QTest::addColumn<bool>("on_tree");
    QTest::newRow("file list") << false;
    QTest::newRow("tree folder") << true;
  }
  void AFolderDroppedOnTheListOrATreeFolderIsImportedWithEverythingInIt() {
    QFETCH(bool, on_tree);
    Fixture f;
    QVERIFY(f.ok);
    int target = 0;
    // Added through the engine before the window opens, so the tree has the folder from the start.
    QVERIFY(f.engine->AddFolder(kRootIndex, "Target", &target).ok());
    QVERIFY(target > 0);
    QVERIFY(f.Open());
    const QString file = f.Source("drop/loose.txt", Bytes(10, 'l'));
    f.Source("drop/Photos/p1.jpg", Bytes(2000, 'p'));
    f.Source("drop/Photos/Inner/p2.jpg", Bytes(3000, 'q'));
    const QString folder = f.dir.path() + "/src/drop/Photos";

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)});
    QWidget* viewport = nullptr;
    QPoint at;
    if (on_tree) {
      // visualRect() gives an empty rectangle for an item in a closed branch, so the tree is
      // opened before the drop point is taken.
      f.dlg->Tree()->expandAll();
      const QModelIndex item = f.dlg->Tree()->model()->index(0, 0, TreeRoot(f.dlg.get()));
      QCOMPARE(item.data().toString(), QString("Target"));
      viewport = f.dlg->Tree()->viewport();
      at = f.dlg->Tree()->visualRect(item).center();
    } else {
      viewport = f.dlg->List()->viewport();
      // Near the lower edge, below the one row of the list, so the drop hits empty space and goes
      // into the open folder, here the root, and not into Target.
      at = QPoint(5, viewport->height() - 5);
    }
    // Item views get their drag and drop events on the viewport, so the events go there, with the
    // position in the viewport's coordinates. As in a real drag, the enter comes first and must be
    // accepted.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    // The import need not be done when the drop event returns, so the test waits for its closing
    // message.
    QTRY_VERIFY(!f.messages.shown.isEmpty());
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextImportFinished)}));

    const int into = on_tree ? target : kRootIndex;
    QStringList added = TestStore::Children(*f.engine, into);
    // When the drop went into the root, Target itself is listed beside the new entries.
    added.removeAll("Target");
    // The order in which a folder's entries are read is not fixed. The sort compares character
    // codes, so "Photos" comes before "loose.txt".
    added.sort();
    QCOMPARE(added, QStringList({"Photos", "loose.txt"}));
    const int photos = TestStore::Child(*f.engine, into, "Photos");
    QStringList sorted = TestStore::Children(*f.engine, photos);
    sorted.sort();
    QCOMPARE(sorted, QStringList({"Inner", "p1.jpg"}));
    const int inner = TestStore::Child(*f.engine, photos, "Inner");
    QCOMPARE(TestStore::Children(*f.engine, inner), QStringList({"p2.jpg"}));
    // The tree shows the new folder under the folder it went into.
    const QModelIndex parent_item = on_tree
                                        ? f.dlg->Tree()->model()->index(0, 0, TreeRoot(f.dlg.get()))
                                        : TreeRoot(f.dlg.get());
    QVERIFY(TreeChildNames(parent_item).contains("Photos"));
    bool sound = false;
    f.SavedNames(&sound);
    QVERIFY(sound);
  }

  // A drop on a tree folder above the open one makes that folder's nodes
  // and tree items again: the open folder's node and item are the new ones.
  void ADropAboveTheOpenFolderLeavesItOpenOnItsNewNodes() {
    Fixture f;
    QVERIFY(f.ok);
    int target = 0;
    QVERIFY(f.engine->AddFolder(kRootIndex, "Target", &target).ok());
    QVERIFY(target > 0);
    QVERIFY(f.Open());
    // Target must be listed exactly once, or selecting it by name further down would not be
    // certain to open the right folder.
    QCOMPARE(ListNames(f.dlg.get()).count("Target"), 1);
    QVERIFY(SelectListRow(f.dlg.get(), "Target"));
    f.dlg->OnListDoubleClick();
    QCOMPARE(DisplayPath(f.dlg.get()), QString("H:/Target"));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(f.Source("loose.txt", Bytes(10, 'l')))});
    QWidget* viewport = f.dlg->Tree()->viewport();
    // The drop lands on the root's item while Target is the open folder, so the import goes in
    // above it.
    const QPoint at = f.dlg->Tree()->visualRect(TreeRoot(f.dlg.get())).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_VERIFY(!f.messages.shown.isEmpty());

    QCOMPARE(DisplayPath(f.dlg.get()), QString("H:/Target"));
    // The node is looked up again by its entry index, which stays the same, because a node pointer
    // taken before the drop may no longer be valid.
    tovek::EntryNode* node = f.dlg->Browser().RootNode()->first_child;
    while (node != nullptr && node->index != target) node = node->next_sibling;
    QVERIFY(node != nullptr);
    // Compares pointers: the current node must be the very object in the new tree, not an old one
    // with the same index.
    QCOMPARE(f.dlg->Browser().CurrentNode(), node);
    const QModelIndex item = TreeChild(TreeRoot(f.dlg.get()), "Target");
    QVERIFY(item.isValid());
    QCOMPARE(f.dlg->Tree()->currentIndex(), item);
  }

  // A drop leaves out what the file picker never offers: the disk's own
  // image and the mirror (or anything inside it).  The rest is imported,
  // and the message names what was left out.
  void ADropLeavesOutTheDiskAndTheMirror() {
    Fixture f;
    QVERIFY(f.ok);
    QVERIFY(f.Open());
    const QString mirror = f.dir.path() + "/run/tovek/NORVALEDATA";
    const QString placeholder = LocalFolder(f.dlg.get()) + "/inside.txt";
    // The temporary QFile closes at once and leaves an empty file behind, so there is a real file
    // inside the mirror to be left out.
    QVERIFY(QFile(placeholder).open(QIODevice::WriteOnly));
    const QString wanted = f.Source("wanted.txt", Bytes(7, 'w'));
    // Called directly, without drop events, so the result and message can be checked without
    // waiting. The four paths are the image, the mirror folder, a file inside it and an ordinary
    // file.
    f.dlg->Importer()->ImportDropped({f.image, mirror, placeholder, wanted},
                                     f.dlg->Browser().CurrentNode());
    QCOMPARE(TestStore::Children(*f.engine, kRootIndex), QStringList({"wanted.txt"}));
    // The excluded paths keep the order of the drop.
    QCOMPARE(f.dlg->Importer()->LastOutcome().excluded,
             QStringList({f.image, mirror, placeholder}));
    // One message covers the import and everything left out; there is not one for each path.
    QCOMPARE(f.messages.shown.size(), 1);
    const QString told = f.messages.shown.front().text;
    for (const QString& left_out : {f.image, mirror, placeholder}) {
      QVERIFY2(told.contains(left_out), qPrintable(told));
    }
    QVERIFY(told.contains(f.Text(tovek::kTextExcludedDrop)));

    // Nothing but excluded paths: nothing imported, and said so.
    f.messages.shown.clear();
    f.dlg->Importer()->ImportDropped({f.image}, f.dlg->Browser().CurrentNode());
    QCOMPARE(TestStore::Children(*f.engine, kRootIndex), QStringList({"wanted.txt"}));
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(f.messages.shown.front().text.contains(f.image));
  }

  void DropsAreNotOfferedWhenTheDiskCannotBeWritten() {
    Fixture f;
    QVERIFY(f.ok);
    // The engine opened the store in the fixture's constructor. From here a read-write open gets
    // EROFS, so the window finds that it cannot write.
    f.env.read_only = true;
    QVERIFY(f.Open());
    QVERIFY(!f.dlg->StoreWritable());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(f.Source("x.txt", Bytes(5, 'x')))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.dlg->List()->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    // Sent although the enter was refused, which Qt would not do in a real drag, so the drop
    // handler has to refuse by itself too.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.dlg->List()->viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    // There is no event to wait for when nothing should happen. Running the event loop for a
    // moment gives an import that was wrongly started the chance to show itself.
    QTest::qWait(20);
    QVERIFY(f.Names().isEmpty());
    QVERIFY(f.messages.shown.isEmpty());
  }

  void DroppedUrlsGiveLocalPathsOnce() {
    // Four URLs give two paths: the web address is not a local file, the folder loses its final
    // slash, and the repeated path counts once, at its first place.
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.org/x"),
                           QUrl::fromLocalFile("/tmp/dir/"), QUrl::fromLocalFile("/tmp/a b.txt")};
    QCOMPARE(tovek::DroppedLocalPaths(urls), QStringList({"/tmp/a b.txt", "/tmp/dir"}));
  }
};

// The class with Q_OBJECT sits in a .cpp file, so the moc output is included at the end, where the
// class is already defined. Without it the test's meta-object would be missing when linking.
TOVEK_GUI_TEST_MAIN(ImportFlowTest)
#include "import_flow_test.moc"
