// The drive selection dialog on a fake disk library (and once on the real
// one, beside tovek-cli).
#include <fcntl.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "app/ProgramMain.h"
#include "app/DriveDialog.h"
#include "device/BlockDevices.h"
#include "device/LinuxDiskLibrary.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"

namespace {

// The label expected before a disk that is not an image file; the trailing space is part of it.
const QString kPrefix = QString::fromUtf8("U盘 ");

// The number ends up in the device path: okFillsTheDiskFields expects disk 3 at /dev/fakedisk3.
FakeDiskLibrary::Disk Disk(char16_t letter, uint32_t number) {
  return FakeDiskLibrary::MakeDisk(letter, number, u"disk");
}

// The full text of a list entry for a disk made by Disk() whose text was left alone: Entry('H')
// ends in "(H:) disk".
QString Entry(char letter) { return kPrefix + QString("(%1:) disk").arg(letter); }

// A monitor whose "changes" the test makes by writing to a pipe.
class PipeMonitor final : public tovek::BlockDeviceMonitor {
 public:
  PipeMonitor() {
    // The pipe must not block: Drain reads until nothing is left, and a blocking read on the empty
    // pipe would hang there. If the pipe cannot be made, both ends are -1 and the write in Signal
    // fails its check.
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeMonitor() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const override { return fds_[0]; }
  // Empties the pipe, so several signals merge into one reported change. Bytes left behind would
  // keep the descriptor readable. The result is false when there was nothing to read.
  bool Drain() override {
    char buffer[64];
    bool any = false;
    while (::read(fds_[0], buffer, sizeof buffer) > 0) any = true;
    return any;
  }
  // Change the fake library before calling this. The dialog reacts later, from the event loop, so
  // the tests wait with the QTRY macros afterwards.
  void Signal() { QVERIFY(::write(fds_[1], "x", 1) == 1); }

 private:
  int fds_[2];
};

}  // namespace

// The tests create the disk library, and the monitor where there is one, before the dialog. Locals
// are destroyed in reverse order, so the dialog goes first and its pointers to them stay valid for
// its whole life. Keep that order in new tests.
class DriveDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and each data row. The expected texts are Chinese,
  // so the language has to be set before a dialog is built.
  void init() { sandbox_ = std::make_unique<LanguageSandbox>("chinese"); }
  void cleanup() {
    // The hooks set by the tests capture a local list by reference. Cleanup also runs after a
    // failed check, so a hook never reaches the next test with that list gone.
    SetMessageHookForTesting(nullptr);
    sandbox_.reset();
  }

  void texts() {
    FakeDiskLibrary disks;
    tovek::DriveDialog dlg(&disks);
    const QString caption = QString::fromUtf8("选择U盘");
    QCOMPARE(dlg.windowTitle(), caption);
    QCOMPARE(dlg.findChild<QLabel*>()->text(), caption + ":");
    QCOMPARE(dlg.OkButton()->text(), QString::fromUtf8("确定"));
    QCOMPARE(dlg.CancelButton()->text(), QString::fromUtf8("取消"));
    QCOMPARE(dlg.OkButton()->IconId(), tovek::kIconOk);
    QCOMPARE(dlg.CancelButton()->IconId(), tovek::kIconCancel);
    QCOMPARE(dlg.OkButton()->iconSize(), QSize(32, 32));
    QVERIFY(!dlg.windowIcon().isNull());
    QVERIFY(!dlg.DiskList()->isEditable());
  }

  void list_data() {
    QTest::addColumn<QString>("layout");  // letter: disk, '-': empty slot, lower case: refused
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty slot between two disks") << "H-J" << QStringList{Entry('H'), Entry('J')};
    QTest::newRow("ten disks") << "DEFGHIJKLM"
                               << QStringList{Entry('D'), Entry('E'), Entry('F'), Entry('G'),
                                              Entry('H'), Entry('I'), Entry('J'), Entry('K'),
                                              Entry('L'), Entry('M')};
    QTest::newRow("refused by the volume query") << "hIj" << QStringList{Entry('I')};
    QTest::newRow("empty slots first") << "---K" << QStringList{Entry('K')};
    QTest::newRow("no disk") << "" << QStringList{};
    QTest::newRow("only refused and empty") << "h-j" << QStringList{};
  }

  void list() {
    QFETCH(QString, layout);
    QFETCH(QStringList, entries);
    FakeDiskLibrary disks;
    uint32_t number = 1;
    // Disk numbers count the disks, refused ones included, but not the empty slots: "H-J" makes H
    // number 1 and J number 2.
    for (QChar c : layout) {
      if (c == '-') {
        disks.AddEmptySlot();
        continue;
      }
      FakeDiskLibrary::Disk disk = Disk(char16_t(c.toUpper().unicode()), number++);
      if (c.isLower()) disk.volume_out4 = 1;
      disks.AddDisk(disk);
    }
    tovek::DriveDialog dlg(&disks);
    QCOMPARE(dlg.EntryTexts(), entries);
    // With entries the first one is chosen from the start; an empty combo box has the index -1.
    QCOMPARE(dlg.DiskList()->currentIndex(), entries.isEmpty() ? -1 : 0);
    // The list asks about each filled slot by its letter alone.
    for (const std::u16string& query : disks.volume_queries) QCOMPARE(int(query.size()), 1);
  }

  void okFillsTheDiskFields_data() {
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("device");
    QTest::addColumn<qint64>("area");
    QTest::newRow("first entry") << 0 << "H:"
                                 << "/dev/fakedisk3" << qint64(1048576);
    // K sits in the third slot but is picked as entry 1, because the empty slot gets no entry. Its
    // offset is 2 to the power 33, so cutting it to 32 bits would give 0 and fail the comparison.
    QTest::newRow("two-digit disk number") << 1 << "K:"
                                           << "/dev/fakedisk12" << qint64(8589934592);
  }

  void okFillsTheDiskFields() {
    QFETCH(int, pick);
    QFETCH(QString, drive);
    QFETCH(QString, device);
    QFETCH(qint64, area);
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk h = Disk(u'H', 3);
    h.area_offset = 1048576;
    h.second_value = 77;
    FakeDiskLibrary::Disk k = Disk(u'K', 12);
    k.area_offset = 8589934592;
    k.second_value = 77;
    disks.AddDisk(h);
    disks.AddEmptySlot();
    disks.AddDisk(k);
    tovek::DriveDialog dlg(&disks);
    dlg.DiskList()->setCurrentIndex(pick);
    // Filling the list has already made queries. Dropping them leaves just the one made by OK to
    // be counted below; that one carries the colon, "H:", where the list asks for "H".
    disks.volume_queries.clear();
    // open() shows the dialog and returns at once, where exec() would block before the click could
    // be sent.
    dlg.open();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.HasDisk());
    QCOMPARE(dlg.DriveName, drive);
    QCOMPARE(dlg.DevicePath, device);
    QCOMPARE(dlg.AreaOffset, area);
    QCOMPARE(dlg.SecondValue, qint64(77));
    QCOMPARE(int(disks.volume_queries.size()), 1);
    QCOMPARE(QString::fromStdU16String(disks.volume_queries[0]), drive);
  }

  // OK works from the text of the chosen entry, not from its place in the list. When the lookup
  // fails the dialog still closes as accepted, with its fields empty, so a caller has to ask
  // HasDisk() and not rely on the result code.
  void letterComesFromBeforeTheFirstColon() {
    // The second character names Q, which the list accepts; the letter
    // before the first colon is H, which the library does not know.
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk q = Disk(u'Q', 4);
    q.text = u"[Q] H: odd label";
    disks.AddDisk(q);
    tovek::DriveDialog dlg(&disks);
    QCOMPARE(dlg.EntryTexts(), QStringList{kPrefix + "[Q] H: odd label"});
    dlg.open();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The last query is the one from OK; the earlier one came from filling the list.
    QCOMPARE(QString::fromStdU16String(disks.volume_queries.back()), QString("H:"));
    QVERIFY(!dlg.HasDisk());
    QVERIFY(dlg.DriveName.isEmpty());
    QVERIFY(dlg.DevicePath.isEmpty());
    QCOMPARE(dlg.AreaOffset, qint64(0));
  }

  // Without a colon there is no letter to look up, so OK accepts and closes without asking the
  // library for a disk number.
  void entryWithoutColonClosesWithoutDisk() {
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk r = Disk(u'R', 5);
    r.text = u"(R) no colon here";
    disks.AddDisk(r);
    tovek::DriveDialog dlg(&disks);
    QCOMPARE(dlg.DiskList()->count(), 1);
    disks.numbers_asked.clear();  // the list asked for its prefix; OK must not
    dlg.open();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.HasDisk());
    QVERIFY(disks.numbers_asked.empty());
  }

  // An image file is listed as a disk image; a drive (or a path the
  // program cannot look at) as a USB disk.
  void imageFilesAreListedAsDiskImages() {
    QTemporaryDir dir;
    const QString image = dir.path() + "/stick.img";
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file stays empty: being there as a file is enough for the image label, whatever it
    // contains.
    file.close();
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'H', 1));
    disks.AddDisk(Disk(u'I', 2));
    // The key is the disk number, so this changes I, which is number 2. H keeps its made-up path
    // and with it the USB label.
    disks.device_paths[2] = image.toStdString();
    tovek::DriveDialog dlg(&disks);
    QCOMPARE(dlg.EntryTexts(), QStringList({Entry('H'), QString::fromUtf8("磁盘映像 (I:) disk")}));
  }

  void noSelectionWarnsAndStays() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'H', 1));
    tovek::DriveDialog dlg(&disks);
    dlg.DiskList()->setCurrentIndex(-1);
    QList<MessageRecord> shown;
    // The hook takes the place of the message box: it records the message and answers Ok at once,
    // so the click below returns without a user.
    SetMessageHookForTesting([&shown](const MessageRecord& m) {
      shown << m;
      return int(QMessageBox::Ok);
    });
    dlg.open();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString::fromUtf8("请先选择一个U盘。"));
    QCOMPARE(shown[0].caption, QString::fromUtf8("Tovek 提示"));
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // The warning leaves the dialog open even though the answer was Ok, so the user can still
    // choose a disk.
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.HasDisk());
    dlg.reject();
  }

  void noSelectionShowsARealMessageBox() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'H', 1));
    tovek::DriveDialog dlg(&disks);
    dlg.DiskList()->setCurrentIndex(-1);
    dlg.open();
    QString seen_text, seen_title;
    // No hook is set here, so the click opens a real modal box and returns only when that box is
    // closed. The timer must therefore be armed first: it fires inside the box's own event loop,
    // reads the texts and presses Cancel.
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no box the texts stay empty and the comparisons below fail, instead of a null pointer
      // being used.
      if (box == nullptr) return;
      seen_text = box->text();
      seen_title = box->windowTitle();
      box->button(QMessageBox::Cancel)->click();
    });
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(seen_text, QString::fromUtf8("请先选择一个U盘。"));
    QCOMPARE(seen_title, QString::fromUtf8("Tovek 提示"));
    QVERIFY(dlg.isVisible());
    dlg.reject();
  }

  void noDiskSaysHowToMakeOne() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'H', 1));
    disks.AddEmptySlot();
    disks.RemoveDisk(u'H');  // only an empty slot is left
    tovek::DriveDialog dlg(&disks);
    QList<MessageRecord> shown;
    // Should Return bring up a warning after all, the hook records it; a real box would block the
    // test.
    SetMessageHookForTesting([&shown](const MessageRecord& m) {
      shown << m;
      return int(QMessageBox::Ok);
    });
    // A child widget counts as visible only while its window is shown, so this comes before the
    // visibility checks.
    dlg.show();
    QVERIFY(dlg.NoDiskHint()->isVisible());
    QVERIFY(dlg.NoDiskHint()->text().contains("tovek-cli mkdisk"));
    QVERIFY(dlg.NoDiskHint()->text().contains(".config/tovek/disks"));
    QVERIFY(!dlg.DiskList()->isVisible());
    QVERIFY(!dlg.OkButton()->isEnabled());
    QTest::keyClick(&dlg, Qt::Key_Return);  // no "please select a disk"
    QVERIFY(shown.isEmpty());
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.Problems()->isVisible());
    dlg.reject();
  }

  // Every step changes the library, signals, and then waits for the dialog to read the disks
  // again. The steps build on each other: the disks and the choice left by one are the start of
  // the next.
  void listFollowsDisksPluggedAndPulled() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'I', 2));
    PipeMonitor monitor;
    tovek::DriveDialog dlg(&disks, nullptr, &monitor);
    dlg.show();
    QCOMPARE(dlg.EntryTexts(), QStringList{Entry('I')});

    // A stick comes: it joins the list; the chosen disk stays chosen.
    disks.AddDisk(Disk(u'J', 3));
    monitor.Signal();
    // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
    QTRY_COMPARE(dlg.EntryTexts(), (QStringList{Entry('I'), Entry('J')}));
    dlg.DiskList()->setCurrentIndex(1);
    disks.RemoveDisk(u'I');
    disks.AddDisk(Disk(u'H', 1));
    monitor.Signal();
    QTRY_COMPARE(dlg.EntryTexts(), (QStringList{Entry('J'), Entry('H')}));
    // J moved from index 1 to index 0, so the choice follows the disk and not the position. The
    // entries keep the library's order, with H last although its letter comes first.
    QCOMPARE(dlg.DiskList()->currentText(), Entry('J'));

    // The chosen one goes: the first is chosen; all go: the hint shows.
    disks.RemoveDisk(u'J');
    monitor.Signal();
    QTRY_COMPARE(dlg.EntryTexts(), QStringList{Entry('H')});
    QCOMPARE(dlg.DiskList()->currentIndex(), 0);
    disks.RemoveDisk(u'H');
    monitor.Signal();
    // The hint is what to wait for here: it appears only once the dialog has noticed that the last
    // disk is gone.
    QTRY_VERIFY(dlg.NoDiskHint()->isVisible());
    QVERIFY(!dlg.OkButton()->isEnabled());
    disks.AddDisk(Disk(u'K', 4));
    monitor.Signal();
    // One new disk brings back the list and the OK button, and is chosen without a click.
    QTRY_VERIFY(dlg.DiskList()->isVisible());
    QVERIFY(!dlg.NoDiskHint()->isVisible());
    QVERIFY(dlg.OkButton()->isEnabled());
    QCOMPARE(dlg.DiskList()->currentText(), Entry('K'));
  }

  void problemsAreSaid() {
    FakeDiskLibrary disks;
    disks.problems = {
        "/dev/sdb: permission denied, and udisks2 refused to open it "
        "(Not authorized): ask the administrator, or run with sudo"};
    tovek::DriveDialog dlg(&disks);
    dlg.show();
    QVERIFY(dlg.Problems()->isVisible());
    QVERIFY(dlg.Problems()->text().contains("udisks2 refused"));
    QVERIFY(dlg.Problems()->text().contains("ask the administrator, or run with sudo"));
    // The library has no disks here, so the problem is shown together with the hint and does not
    // replace it.
    QVERIFY(dlg.NoDiskHint()->isVisible());
  }

  // Two registered images and one given on the command line: the dialog on
  // the real disk library and "tovek-cli disks" give the same letters.
  void lettersMatchTheCommandLineTool() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const QString password = root + "/pw";
    QFile pw(password);
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("letters1\n");
    pw.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This changes a copy handed to the child processes; the test's own environment is set
    // separately further down.
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_STATE_HOME", root + "/state");
    // Runs the tool to its end, for at most 60 seconds, and returns what it printed. The exit code
    // is not passed on, so the mkdisk calls are checked by the image file being there.
    const auto cli = [&](const QStringList& args) {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(QStringLiteral(TOVEK_CLI), args);
      p.waitForFinished(60000);
      return QString::fromUtf8(p.readAllStandardOutput());
    };
    // The given disk's path sorts first, the registered ones are written
    // in reverse: the groups and the order within them still hold.
    const QString given = root + "/0-given.img";
    const QString reg_a = root + "/reg/a.img", reg_b = root + "/reg/b.img";
    QDir().mkpath(root + "/reg");
    QDir().mkpath(root + "/config/tovek");
    for (const QString& image : {given, reg_a, reg_b}) {
      cli({"--password-file", password, "mkdisk", image, "--size", "8M"});
      QVERIFY2(QFileInfo::exists(image), qPrintable(image));
    }
    QFile registered(root + "/config/tovek/disks");
    QVERIFY(registered.open(QIODevice::WriteOnly));
    registered.write((reg_b + "\n" + reg_a + "\n").toUtf8());
    registered.close();

    // The program's library, as "tovek --disk GIVEN" makes it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + "/state"));
    const auto library = tovek::CreateProgramDiskLibrary({given.toStdString()});
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_STATE_HOME");
    tovek::DriveDialog dlg(library.get());
    QStringList shown;
    // Images, all three: each listed as a disk image.
    const QString image_prefix = QString::fromUtf8("磁盘映像 ");
    for (const QString& entry : dlg.EntryTexts()) {
      QVERIFY2(entry.startsWith(image_prefix), qPrintable(entry));
      // The tool prints its lines without the image label, so the label is cut off before the two
      // lists are compared.
      shown << entry.mid(image_prefix.size());
    }
    // The line end after the last disk would otherwise add an empty entry.
    const QStringList listed = cli({"--disk", given, "disks"}).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(shown, listed);
    QCOMPARE(shown.size(), 3);
    // Equal lists could still share a wrong order, so the letters are checked outright: the
    // registered images take H and I, sorted and not in file order, and the given one follows with
    // J.
    QVERIFY(shown[0].startsWith("(H:) a.img"));
    QVERIFY(shown[1].startsWith("(I:) b.img"));
    QVERIFY(shown[2].startsWith("(J:) 0-given.img"));
  }

  void escapeCancels() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'H', 1));
    tovek::DriveDialog dlg(&disks);
    // The spy has to be connected before the key press, because the signal is sent while the key
    // is handled. Its first argument is the result code.
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.open();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
    QVERIFY(!dlg.HasDisk());
  }

 private:
  // One test object serves all the tests, so the sandbox is held by pointer: init() can build a
  // new one and cleanup() destroy it each time.
  std::unique_ptr<LanguageSandbox> sandbox_;
};

// The generated moc code is included after this because the class with Q_OBJECT is defined in a
// .cpp file, and that code needs the full class.
TOVEK_GUI_TEST_MAIN(DriveDialogTest)
#include "drive_dialog_test.moc"
