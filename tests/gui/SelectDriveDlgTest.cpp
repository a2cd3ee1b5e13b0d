// The drive selection dialog on a fake disk library.
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

#include "FakeDiskLibrary.h"
#include "GuiTestSupport.h"
#include "app/SelectDriveDlg.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBoxes.h"

namespace {

const QString kPrefix = QString::fromUtf8("U盘 ");

FakeDiskLibrary::Disk Disk(char16_t letter, uint32_t number) {
  return FakeDiskLibrary::MakeDisk(letter, number, u"disk");
}

QString Entry(char letter) { return kPrefix + QString("(%1:) disk").arg(letter); }

}  // namespace

class SelectDriveDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { sandbox_ = std::make_unique<LanguageSandbox>("chinese"); }
  void cleanup() {
    SetMessageHookForTesting(nullptr);
    sandbox_.reset();
  }

  void texts() {
    FakeDiskLibrary disks;
    CSelectDriveDlg dlg(&disks);
    const QString caption = QString::fromUtf8("选择U盘");
    QCOMPARE(dlg.windowTitle(), caption);
    QCOMPARE(dlg.findChild<QLabel*>()->text(), caption + ":");
    QCOMPARE(dlg.OkButton()->text(), QString::fromUtf8("确定"));
    QCOMPARE(dlg.CancelButton()->text(), QString::fromUtf8("取消"));
    QCOMPARE(dlg.OkButton()->IconId(), 162);
    QCOMPARE(dlg.CancelButton()->IconId(), 130);
    QCOMPARE(dlg.OkButton()->iconSize(), QSize(32, 32));
    QVERIFY(!dlg.windowIcon().isNull());
    QVERIFY(!dlg.DiskList()->isEditable());
  }

  void list_data() {
    QTest::addColumn<QString>("layout");  // letter: disk, '-': empty slot, lower case: refused
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty slot between two disks")
        << "H-J" << QStringList{Entry('H'), Entry('J')};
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
    for (QChar c : layout) {
      if (c == '-') {
        disks.AddEmptySlot();
        continue;
      }
      FakeDiskLibrary::Disk disk = Disk(char16_t(c.toUpper().unicode()), number++);
      if (c.isLower()) disk.volume_out4 = 1;
      disks.AddDisk(disk);
    }
    CSelectDriveDlg dlg(&disks);
    QCOMPARE(dlg.EntryTexts(), entries);
    QCOMPARE(dlg.DiskList()->currentIndex(), entries.isEmpty() ? -1 : 0);
    // The list asks about each filled slot by its letter alone.
    for (const std::u16string& query : disks.volume_queries) QCOMPARE(int(query.size()), 1);
  }

  void okFillsTheDiskFields_data() {
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("device");
    QTest::addColumn<qint64>("area");
    QTest::newRow("first entry") << 0 << "H:" << "/dev/fakedisk3" << qint64(1048576);
    QTest::newRow("two-digit disk number") << 1 << "K:" << "/dev/fakedisk12"
                                           << qint64(8589934592);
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
    CSelectDriveDlg dlg(&disks);
    dlg.DiskList()->setCurrentIndex(pick);
    disks.volume_queries.clear();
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

  void letterComesFromBeforeTheFirstColon() {
    // The second character names Q, which the list accepts; the letter
    // before the first colon is H, which the library does not know.
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk q = Disk(u'Q', 4);
    q.text = u"[Q] H: odd label";
    disks.AddDisk(q);
    CSelectDriveDlg dlg(&disks);
    QCOMPARE(dlg.EntryTexts(), QStringList{kPrefix + "[Q] H: odd label"});
    dlg.open();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdU16String(disks.volume_queries.back()), QString("H:"));
    QVERIFY(!dlg.HasDisk());
    QVERIFY(dlg.DriveName.isEmpty());
    QVERIFY(dlg.DevicePath.isEmpty());
    QCOMPARE(dlg.AreaOffset, qint64(0));
  }

  void entryWithoutColonClosesWithoutDisk() {
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk r = Disk(u'R', 5);
    r.text = u"(R) no colon here";
    disks.AddDisk(r);
    CSelectDriveDlg dlg(&disks);
    QCOMPARE(dlg.DiskList()->count(), 1);
    dlg.open();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.HasDisk());
    QVERIFY(disks.numbers_asked.empty());
  }

  void noSelectionWarnsAndStays() {
    FakeDiskLibrary disks;
    CSelectDriveDlg dlg(&disks);
    QList<MessageRecord> shown;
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
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.HasDisk());
    dlg.reject();
  }

  void noSelectionShowsARealMessageBox() {
    FakeDiskLibrary disks;
    CSelectDriveDlg dlg(&disks);
    dlg.open();
    QString seen_text, seen_title;
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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

  void escapeCancels() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u'H', 1));
    CSelectDriveDlg dlg(&disks);
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.open();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
    QVERIFY(!dlg.HasDisk());
  }

 private:
  std::unique_ptr<LanguageSandbox> sandbox_;
};

TOVEK_GUI_TEST_MAIN(SelectDriveDlgTest)
#include "SelectDriveDlgTest.moc"
