// The password dialog on a fake disk library.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "app/PasswordDialog.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/MessageBoxes.h"

// Drives the password dialog through its own widgets on a fake disk library and checks what comes
// out: the finished signal, the failed-attempt count and the recorded messages. A typical slot
// adds a disk, opens the dialog without blocking, types a password and clicks OK. The attempt
// count belongs to the process and not to a dialog, so init zeroes it before each test. The
// message hook installed there records each message and answers it at once, so a wrong password
// does not hold up the run.
class PasswordDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each data row as well as before each plain slot, so a wrong row of
  // oneTry can expect a count of exactly 1.
  void init() {
    sandbox_ = std::make_unique<LanguageSandbox>("english");
    ResetFailedAttemptsForTesting();
    shown_.clear();
    SetMessageHookForTesting([this](const MessageRecord& m) {
      shown_ << m;
      return int(QMessageBox::Ok);
    });
  }
  void cleanup() {
    // The hook captured this object's pointer, so it is taken out before the object can go away.
    SetMessageHookForTesting(nullptr);
    sandbox_.reset();
  }

  void texts() {
    FakeDiskLibrary disks;
    tovek::PasswordDialog dlg(&disks, QChar('H'));
    QCOMPARE(dlg.windowTitle(), QString("Enter Password"));
    QCOMPARE(dlg.findChild<QLabel*>("text1035")->text(), QString("Password:"));
    QCOMPARE(dlg.findChild<QLabel*>("text1036")->text(), QString("*"));
    QCOMPARE(dlg.HintLine()->text(), QString("Enter the password of the disk's private area. "
                                             "Three wrong passwords end the program."));
    QCOMPARE(dlg.OkButton()->text(), QString("OK"));
    QCOMPARE(dlg.CancelButton()->text(), QString("Cancel"));
    QCOMPARE(dlg.OkButton()->IconId(), tovek::kIconOk);
    QCOMPARE(dlg.CancelButton()->IconId(), tovek::kIconCancel);
    QCOMPARE(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);
    // Only a lower bound is checked: the edit must not cut a long password short, but its exact
    // limit is free.
    QVERIFY(dlg.PasswordEdit()->maxLength() > 1000);
  }

  // The dialog names the disk it asks for, as the disk list does; a letter
  // the library does not list is named by itself.
  void namesTheDisk() {
    FakeDiskLibrary disks;
    disks.AddDisk(FakeDiskLibrary::MakeDisk(u'H', 1, u"first.img 64 MiB"));
    // The tags are there to prove that a disk's name is shown literally and not rendered as rich
    // text.
    disks.AddDisk(FakeDiskLibrary::MakeDisk(u'I', 2, u"second <b>stick</b>"));
    tovek::PasswordDialog second(&disks, QChar('I'));
    QCOMPARE(second.DiskLine()->text(), QString("The password of (I:) second <b>stick</b>"));
    QCOMPARE(second.DiskLine()->textFormat(), Qt::PlainText);
    tovek::PasswordDialog unlisted(&disks, QChar('K'));
    QCOMPARE(unlisted.DiskLine()->text(), QString("The password of K:"));
  }

  void oneTry_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("match");
    QTest::newRow("right") << "Secret12"
                           << "Secret12" << true;
    QTest::newRow("prefix of the password") << "Secret12"
                                            << "Secret" << false;
    QTest::newRow("password and more") << "Secret12"
                                       << "Secret123" << false;
    QTest::newRow("other case") << "Secret12"
                                << "secret12" << false;
    // The first letter lies outside ASCII, so Type inserts it instead of typing it. The check must
    // not fold it to a plain S.
    QTest::newRow("full-width letter") << "Secret12" << QString::fromUtf8("Ｓecret12") << false;
    QTest::newRow("leading space kept") << "Secret12"
                                        << " Secret12" << false;
    // The stored password ends in a space too, so trimming the entry alone would turn this match
    // into a mismatch.
    QTest::newRow("trailing space kept") << "pass "
                                         << "pass " << true;
    QTest::newRow("empty entry") << "Secret12"
                                 << "" << false;
    QTest::newRow("empty matches empty") << ""
                                         << "" << true;
    QTest::newRow("twenty characters") << "abcdefghijklmnopqrst"
                                       << "abcdefghijklmnopqrst" << true;
    // 21 characters against a stored 20: a comparison that stopped after the twentieth would
    // accept this entry.
    QTest::newRow("longer than twenty") << "abcdefghijklmnopqrst"
                                        << "abcdefghijklmnopqrstu" << false;
    QTest::newRow("chinese") << QString::fromUtf8("密码") << QString::fromUtf8("密码") << true;
  }

  void oneTry() {
    QFETCH(QString, stored);
    QFETCH(QString, entered);
    QFETCH(bool, match);
    FakeDiskLibrary disks;
    FakeDiskLibrary::Disk disk = FakeDiskLibrary::MakeDisk(u'K', 2, u"disk");
    disk.password = stored.toStdU16String();
    disks.AddDisk(disk);
    tovek::PasswordDialog dlg(&disks, QChar('K'));
    QSignalSpy finished(&dlg, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test itself can type and click. The spy is
    // attached before it to miss no signal.
    dlg.open();
    Type(dlg.PasswordEdit(), entered);
    // Shows that the text arrived whole, so a mismatch below comes from the password and not from
    // a lost key.
    QCOMPARE(dlg.PasswordEdit()->text(), entered);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);

    QCOMPARE(disks.verify_calls, 1);
    QCOMPARE(disks.last_verify_letter, u'K');
    // The field is emptied after a right and a wrong entry alike. Try depends on this, as it types
    // without clearing first.
    QVERIFY(dlg.PasswordEdit()->text().isEmpty());
    if (match) {
      QCOMPARE(finished.size(), 1);
      QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
      QCOMPARE(FailedAttempts, 0);
      QVERIFY(shown_.isEmpty());
    } else {
      QCOMPARE(finished.size(), 0);
      QVERIFY(dlg.isVisible());
      QCOMPARE(FailedAttempts, 1);
      QCOMPARE(shown_.size(), 1);
      QCOMPARE(shown_[0].text, QString("Wrong password. Please try again."));
      QCOMPARE(shown_[0].caption, QString("Tovek"));
      QCOMPARE(shown_[0].icon, QMessageBox::Critical);
      QCOMPARE(shown_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
  }

  // Both wrong entries are pieces of the right password. If the field kept its text, the second
  // try would enter "opensesame" and the third would fail as well.
  void twoWrongThenRight() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u"open sesame"));
    tovek::PasswordDialog dlg(&disks, QChar('H'));
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.open();
    Try(&dlg, "open");
    Try(&dlg, "sesame");
    QCOMPARE(FailedAttempts, 2);
    QCOMPARE(shown_.size(), 2);
    QCOMPARE(finished.size(), 0);
    Try(&dlg, "open sesame");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
    QCOMPARE(FailedAttempts, 2);  // not reset by a success
  }

  void thirdWrongClosesWithoutMessage() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u"right"));
    tovek::PasswordDialog dlg(&disks, QChar('H'));
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.open();
    Try(&dlg, "wrong1");
    Try(&dlg, "wrong2");
    QCOMPARE(shown_.size(), 2);
    Try(&dlg, "wrong3");
    // Still two messages: the third failure rejects the dialog instead of telling the user to try
    // again.
    QCOMPARE(shown_.size(), 2);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
    QCOMPARE(FailedAttempts, 3);
  }

  // Two failures in the first dialog and one in the second make three, so the second closes on its
  // very first wrong entry.
  void attemptsCountForTheWholeProcess() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u"right"));
    {
      tovek::PasswordDialog first(&disks, QChar('H'));
      first.open();
      Try(&first, "a");
      Try(&first, "b");
      // Leaving by reject neither adds to the count nor clears it, or the single try below would
      // not reach three.
      first.reject();
    }
    tovek::PasswordDialog second(&disks, QChar('H'));
    QSignalSpy finished(&second, &QDialog::finished);
    second.open();
    Try(&second, "c");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
    QCOMPARE(shown_.size(), 2);
  }

  void enteredTextIsWiped() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u"right"));
    tovek::PasswordDialog dlg(&disks, QChar('H'));
    dlg.open();
    QTest::keyClicks(dlg.PasswordEdit(), "hunter2");
    // This copy shares the edit's buffer, as every copy made during the
    // check does: the check must leave no readable trace in it.
    const QString shared = dlg.PasswordEdit()->text();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    // "hunter2" has 7 characters. The length stays and each character becomes zero, which shows
    // the shared buffer was overwritten in place; a write that detached first would leave the old
    // text here.
    QCOMPARE(shared.size(), 7);
    QVERIFY(!shared.contains("hunter"));
    QCOMPARE(shared, QString(7, QChar(0)));
  }

  // A wrong password is typed first, so any check made on the way out would show up as a verify
  // call and a failed attempt.
  void cancelAndEscapeCountNothing() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u"right"));
    tovek::PasswordDialog dlg(&disks, QChar('H'));
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.open();
    QTest::keyClicks(dlg.PasswordEdit(), "wrong");
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
    QCOMPARE(disks.verify_calls, 0);
    QCOMPARE(FailedAttempts, 0);
  }

  void enterKeyChecks() {
    FakeDiskLibrary disks;
    disks.AddDisk(Disk(u"right"));
    tovek::PasswordDialog dlg(&disks, QChar('H'));
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.open();
    QTest::keyClicks(dlg.PasswordEdit(), "right");
    QTest::keyClick(dlg.PasswordEdit(), Qt::Key_Return);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
  }

 private:
  // The letter is fixed to H, so tests using this helper must open the dialog for H as well.
  // oneTry builds its own disk on K.
  static FakeDiskLibrary::Disk Disk(const std::u16string& password) {
    FakeDiskLibrary::Disk disk = FakeDiskLibrary::MakeDisk(u'H', 1, u"disk");
    disk.password = password;
    return disk;
  }

  // Typed key by key where the test keyboard can; other characters come in
  // as an input method would deliver them.
  static void Type(QLineEdit* edit, const QString& text) {
    bool latin1 = true;
    // The bound is 0x80, so plain ASCII is typed and anything above it, such as é, is inserted. An
    // empty text counts as typeable and sends no keys.
    for (QChar c : text) latin1 = latin1 && c.unicode() < 0x80;
    if (latin1) {
      QTest::keyClicks(edit, text);
    } else {
      edit->insert(text);
    }
  }

  // Checks nothing itself: callers read the count, the messages and the signal afterwards. It adds
  // to whatever the edit holds, so each check must have left it empty.
  static void Try(tovek::PasswordDialog* dlg, const QString& text) {
    Type(dlg->PasswordEdit(), text);
    QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
  }

  std::unique_ptr<LanguageSandbox> sandbox_;
  QList<MessageRecord> shown_;
};

TOVEK_GUI_TEST_MAIN(PasswordDialogTest)
#include "password_dialog_test.moc"
