// Check disk from the main window's U-disk menu on a real store (an image
// file): the metadata and contents check as one job, the result list
// (path, problem) in the window's language, the damaged files exported
// under name.damaged, and a message when nothing is wrong.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "mainwindow/ExportCommands.h"
#include "mainwindow/MainWindowActions.h"
#include "mainwindow/MainWindow.h"
#include "store/ContentSum.h"
#include "transfers/CheckDisk.h"

using tovek::kRootIndex;
using tovek::MainWindow;
using tovek::SelectedDisk;

namespace {

// Gives "<missing>" for a file that cannot be opened, so a comparison with the expected bytes
// fails with a readable marker instead of passing for an empty file.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The stored files must be in place, and damaged where the test wants it, before Open() builds the
// window on the image. Members are destroyed in reverse order, so dlg goes before the store and
// the disks whose addresses it was given, and the language sandbox goes last.
struct Fixture {
  explicit Fixture(const char* language) : language(language) {}
  bool Open() {
    dlg = std::make_unique<MainWindow>(&store.Engine(), &disks, SelectedDisk{store.Image(), "H:"},
                                       nullptr, store.MirrorBase());
    if (dlg->Initialise() != 1) return false;
    dlg->show();
    // The result dialog is read from inside this hook, and what the tests compare is copied out
    // into the fixture. The hook keeps the fixture's address, so a Fixture must stay where it was
    // built.
    dlg->Exporter()->SetCheckDiskDialogHook([this](tovek::CheckDiskDialog* d) {
      rows.clear();
      for (int i = 0; i < d->List()->topLevelItemCount(); ++i) {
        rows << d->List()->topLevelItem(i)->text(0) + " | " + d->List()->topLevelItem(i)->text(1);
      }
      // Sorting takes the order of the findings out of the comparison; the expected rows in the
      // data tables are therefore written in sorted order.
      rows.sort();
      headers = QStringList{d->List()->headerItem()->text(0), d->List()->headerItem()->text(1)};
      save_enabled = d->SaveButton()->isEnabled();
      // With export_to unset the button's state is noted but nothing is saved. The folder chooser
      // has to be replaced before the click, because click() runs the save at once and would
      // otherwise ask for a folder.
      if (export_to) {
        d->SetChooseFolder([this](QWidget*) { return export_to; });
        d->SaveButton()->click();
      }
    });
    return true;
  }
  // Changes one byte of a stored file's contents in the image.
  bool Flip(int index, int64_t at) {
    QFile image(store.Image());
    if (!image.open(QIODevice::ReadWrite)) return false;
    // DataOffset counts from the start of the data area, so the position in the image is the
    // area's offset, plus the file's, plus the byte's place within the file.
    const int64_t where = tovek::kDataAreaOffset + store.Engine().Record(index).DataOffset + at;
    char byte = 0;
    if (!image.seek(where) || image.read(&byte, 1) != 1) return false;
    // Flipping bit 0x20 changes the case of an ASCII letter: 'p' (0x70) becomes 'P' (0x50). A
    // second call on the same byte would restore it.
    byte = static_cast<char>(byte ^ 0x20);
    // The read moved the position on by one, so without this second seek the byte after the
    // intended one would be overwritten.
    return image.seek(where) && image.write(&byte, 1) == 1;
  }
  // Runs the check through the window's own action. The tests look at rows and messages right
  // after this call, so they rely on the check having ended when trigger() returns.
  void Trigger() { dlg->Actions().Action(tovek::cmd::kCheckDisk)->trigger(); }

  LanguageSandbox language;
  TestStore store;
  FakeDiskLibrary disks;
  MessageLog messages;
  std::unique_ptr<MainWindow> dlg;
  QStringList rows;
  QStringList headers;
  bool save_enabled = false;
  std::optional<QString> export_to;
};

}  // namespace

class CheckDiskTest : public QObject {
  Q_OBJECT

 private slots:
  // A damaged file and one stored without a checksum, listed with their
  // paths and problems in the window's language; "Export what can be
  // saved" writes the damaged file's bytes as name.damaged and says so.
  void FindingsAreListedInTheWindowsLanguageAndDamagedFilesSaved_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("English")
        << QByteArray("english")
        << QStringList{"H:/docs/old.txt | No checksum (stored before checksums were kept, or by "
                       "another program)",
                       "H:/docs/photo.jpg | Contents damaged: they do not match the file's "
                       "checksum"}
        << QStringList{"Path", "Problem"};
    QTest::newRow("Chinese")
        << QByteArray("chinese")
        << QStringList{QString::fromUtf8(
                           "H:/docs/old.txt | 无校验和（在保存校验和之前存入，或由其他程序存入）"),
                       QString::fromUtf8("H:/docs/photo.jpg | 内容已损坏：与文件的校验和不符")}
        << QStringList{QString::fromUtf8("路径"), QString::fromUtf8("问题")};
  }
  void FindingsAreListedInTheWindowsLanguageAndDamagedFilesSaved() {
    QFETCH(QByteArray, language);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, headers);
    Fixture f(language.constData());
    QVERIFY(f.store.Ok());
    const int docs = f.store.Folder(kRootIndex, "docs");
    QVERIFY(f.store.File(docs, "photo.jpg", QByteArray(100000, 'p')));
    QVERIFY(f.store.File(docs, "old.txt", "old"));
    // A sound file beside the two bad ones: it is missing from the expected rows, so listing it
    // would fail the test.
    QVERIFY(f.store.File(kRootIndex, "fine.txt", "fine"));
    tovek::StoreEngine& engine = f.store.Engine();
    const int photo = TestStore::Child(engine, docs, "photo.jpg");
    const int old = TestStore::Child(engine, docs, "old.txt");
    // Record() is copied, changed and put back through the engine. The file's bytes stay as they
    // were, so the missing checksum is the one thing to report about old.txt.
    tovek::EntryRecord r = engine.Record(old);
    tovek::ClearStoredSum(&r);
    QVERIFY(engine.PutRecord(old, r).ok());
    // Index 99999 is the last byte of the 100000-byte file, so a check that stopped short of the
    // end would miss the damage.
    QVERIFY(f.Flip(photo, 99999));
    QTemporaryDir out;
    f.export_to = out.path();
    QVERIFY(f.Open());
    f.Trigger();
    QCOMPARE(f.rows, rows);
    QCOMPARE(f.headers, headers);
    QVERIFY(f.save_enabled);
    // The export must keep the damage as it is on the disk: 99999 times 'p', then the 'P' that
    // Flip() left.
    QByteArray expected(100000, 'p');
    expected[99999] = 'P';
    QCOMPARE(ReadAll(out.path() + "/photo.jpg.damaged"), expected);
    // One file and no more: old.txt is listed as a finding too, but lacking a checksum does not
    // make it damaged, so it is not saved.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"photo.jpg.damaged"});
    QVERIFY(!f.messages.Texts().isEmpty());
    QVERIFY2(f.messages.Texts().last().contains(out.path()), qPrintable(f.messages.Texts().last()));
  }

  // Nothing wrong: a message says how many files were read, no list.
  void ASoundDiskIsToldInAMessage_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("message");
    QTest::newRow("one") << 1 << "The disk was checked: 1 file read, no problems found.";
    QTest::newRow("two") << 2 << "The disk was checked: 2 files read, no problems found.";
  }
  void ASoundDiskIsToldInAMessage() {
    QFETCH(int, files);
    QFETCH(QString, message);
    Fixture f("english");
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "a"));
    if (files == 2) QVERIFY(f.store.File(kRootIndex, "b.txt", QByteArray(70000, 'b')));
    QVERIFY(f.Open());
    // A marker that the dialog hook would clear. If it is still there after Trigger(), no result
    // list was shown.
    f.rows = QStringList{"not shown"};
    f.Trigger();
    QCOMPARE(f.rows, QStringList{"not shown"});
    QCOMPARE(f.messages.Texts().last(), message);
  }

  // The result window's summary says each count in its number.
  void TheSummarySaysEachCountInItsNumber_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("problems");
    QTest::addColumn<QString>("summary");
    // The two counts take singular and plural independently, so the rows mix them: 1 with 1, 1
    // with 2, 3 with 1. Zero takes the plural.
    QTest::newRow("one and one") << 1 << 1 << "1 file read; 1 problem found.";
    QTest::newRow("one file") << 1 << 2 << "1 file read; 2 problems found.";
    QTest::newRow("one problem") << 3 << 1 << "3 files read; 1 problem found.";
    QTest::newRow("none") << 0 << 0 << "0 files read; 0 problems found.";
  }
  void TheSummarySaysEachCountInItsNumber() {
    QFETCH(int, files);
    QFETCH(int, problems);
    QFETCH(QString, summary);
    LanguageSandbox sandbox("english");
    LanguageResources lang;
    QCOMPARE(lang.Load(), 2);
    TestStore store;
    QVERIFY(store.Ok());
    tovek::CheckDiskOutcome outcome;
    outcome.files = files;
    // The number of problems is the length of the findings list, while the number of files is a
    // field of its own; what each finding says does not matter here.
    for (int i = 0; i < problems; ++i) outcome.findings.push_back({"H:/x", "damaged", 0});
    tovek::CheckDiskDialog dialog(&store.Engine(), lang, outcome);
    auto* label = dialog.findChild<QLabel*>("summary");
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), summary);
  }

  // Metadata damage is listed beside the contents findings.
  void MetadataDamageIsListedToo() {
    Fixture f("english");
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "a"));
    tovek::StoreEngine& engine = f.store.Engine();
    const int a = TestStore::Child(engine, kRootIndex, "a.txt");
    // Damages the entry's record and leaves its contents alone, so the single row expected below
    // has to come from the metadata part of the check.
    tovek::EntryRecord r = engine.Record(a);
    r.FirstChild = 7;  // a file with entries
    QVERIFY(engine.PutRecord(a, r).ok());
    QVERIFY(f.Open());
    f.Trigger();
    QCOMPARE(f.rows.size(), 1);
    // The English window shows the engine's details alone.
    QVERIFY2(f.rows[0].startsWith("H:/a.txt | ") && f.rows[0].contains("has entries"),
             qPrintable(f.rows[0]));
    // The one finding is about metadata, with no damaged contents to save, so the save button has
    // to stay disabled.
    QVERIFY(!f.save_enabled);
  }
};

QTEST_MAIN(CheckDiskTest)
#include "check_disk_test.moc"
