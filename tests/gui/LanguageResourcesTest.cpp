// The language file rules and the two string tables.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "GuiTestSupport.h"
#include "widgets/LanguageResources.h"

namespace {

// Every string ID the program's windows and messages use.
const int kAllIds[] = {
    2463,  2464,  2465,  2500,  2611,  2612,  2613,  2614,  10401, 10801, 12001, 12101, 19201,
    26501, 26601, 27001, 27101, 27201, 27701, 27801, 27901, 28101, 28201, 28301, 28401, 28501,
    28601, 28701, 28801, 28901, 29001, 29301, 29302, 29501, 30801, 30901, 31001, 31101, 31201, 31301,
    31601, 31701, 31801, 31901, 32101, 32201, 32401, 32501, 32601, 32701, 32801, 32901, 33001,
    33101, 33201, 33301, 33401, 33501, 33601, 33602, 33701, 33801, 33901, 34001, 34101, 34201, 34301,
    34401, 34501, 34601, 34701, 34801, 34901, 35001, 35101, 35201, 35301, 35701, 36101, 36301,
    36401, 37201, 40701, 40901, 48001, 48101, 48201, 52001, 52101};

// The desktop's locale while it lives.
struct LocaleOverride {
  // The override holds for the whole process, so the destructor has to clear it, also when a
  // failed check returns early. Otherwise later tests would run under this locale.
  explicit LocaleOverride(const QString& name) { SetLocaleForTesting(name); }
  ~LocaleOverride() { SetLocaleForTesting(QString()); }
};

}  // namespace

// The types are 1 for Chinese, 2 for English and 0 for no language. Each test that reads or writes
// the file first sets up a LanguageSandbox, which has to outlive those calls because it decides
// where the file is.
class LanguageResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  // Only the exact word "english", ended by the end of the file or a zero byte, gives English.
  // Anything else gives Chinese, and the word is then written over the first seven bytes with the
  // rest kept: "english\n" becomes "chinese\n", and "eng" grows to "chinese".
  void fileContents_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("chinese") << QByteArray("chinese") << true << 1 << QByteArray("chinese");
    QTest::newRow("english") << QByteArray("english") << true << 2 << QByteArray("english");
    QTest::newRow("english and line break")
        << QByteArray("english\n") << true << 1 << QByteArray("chinese\n");
    QTest::newRow("english and CRLF")
        << QByteArray("english\r\n") << true << 1 << QByteArray("chinese\r\n");
    QTest::newRow("capital letter") << QByteArray("English") << true << 1 << QByteArray("chinese");
    QTest::newRow("empty file") << QByteArray("") << true << 1 << QByteArray("chinese");
    QTest::newRow("short word") << QByteArray("eng") << true << 1 << QByteArray("chinese");
    QTest::newRow("longer than the read")
        << QByteArray("english-and-much-more-than-twenty-bytes") << true << 1
        << QByteArray("chinese-and-much-more-than-twenty-bytes");
    // The length of 12 is seven letters, the zero byte and four more letters. Without it
    // QByteArray would stop at the zero byte and this row would be the same as the plain "english"
    // one.
    QTest::newRow("word then zero byte")
        << QByteArray("english\0tail", 12) << true << 2 << QByteArray("english\0tail", 12);
  }

  void fileContents() {
    QFETCH(QByteArray, before);
    QFETCH(bool, exists);
    QFETCH(int, type);
    QFETCH(QByteArray, after);
    LanguageSandbox sandbox(exists ? before.constData() : nullptr);
    if (exists) {  // write with its exact length (it may hold a zero byte)
      QFile file(sandbox.FilePath());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // The file is closed when this block ends, so all bytes are on disk before Load() reads
      // them.
      file.write(before);
    }
    QCOMPARE(sandbox.FileExists(), exists);

    LanguageResources lang;
    QCOMPARE(lang.Load(), type);
    QCOMPARE(lang.Type(), type);
    QCOMPARE(sandbox.Contents(), after);
    QVERIFY(lang.HasTable());
    const QString expected_caption = type == 1 ? QString::fromUtf8("Tovek 提示") : QString("Tovek");
    QCOMPARE(lang.MessageCaption(), expected_caption);
    const QString expected_ok = type == 1 ? QString::fromUtf8("确定") : QString("OK");
    QCOMPARE(lang.Text(12001), expected_ok);
  }

  // With no language file yet, the desktop's locale picks the language and
  // the choice is written.
  void firstStartFollowsTheLocale_data() {
    // Any Chinese locale, whatever its script or region and with either separator, gives type 1.
    // Every other row gives English, the bare "C" locale included.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("zh_CN") << "zh_CN" << 1 << QByteArray("chinese");
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << 1 << QByteArray("chinese");
    QTest::newRow("en_US") << "en_US" << 2 << QByteArray("english");
    QTest::newRow("de_DE") << "de_DE" << 2 << QByteArray("english");
    QTest::newRow("C") << "C" << 2 << QByteArray("english");
  }
  void firstStartFollowsTheLocale() {
    QFETCH(QString, locale);
    QFETCH(int, type);
    QFETCH(QByteArray, written);
    LanguageSandbox sandbox(nullptr);
    LanguageResources lang;
    {
      // The inner block ends the override right after the first load, before the opposite locale
      // is set further down.
      LocaleOverride desktop(locale);
      QCOMPARE(lang.Load(), type);
    }
    QCOMPARE(sandbox.Contents(), written);
    QVERIFY(lang.HasTable());
    // Only a first start asks the locale: the file decides from now on.
    LocaleOverride other(type == 1 ? "en_US" : "zh_CN");
    QCOMPARE(lang.Load(), type);
  }

  // Without the Datas folder nothing can be read or written: the type is 0, no table is loaded and
  // texts come back empty, not as an error.
  void missingDatasFolderGivesNoLanguage() {
    LanguageSandbox sandbox(nullptr, /*with_datas=*/false);
    LanguageResources lang;
    QCOMPARE(lang.Load(), 0);
    QVERIFY(!lang.HasTable());
    QVERIFY(lang.Text(12001).isEmpty());
    QVERIFY(lang.MessageCaption().isEmpty());
    QVERIFY(!sandbox.FileExists());
    // Writing cannot create the folder either.
    WriteLanguageChoice("english");
    QVERIFY(!sandbox.FileExists());
  }

  // Both words have seven letters, so writing one over the other leaves no remains and the exact
  // match for English still holds after each switch.
  void switchingLeavesSevenBytes() {
    LanguageSandbox sandbox("english");
    LanguageResources lang;
    QCOMPARE(lang.Load(), 2);
    WriteLanguageChoice("chinese");
    QCOMPARE(sandbox.Contents(), QByteArray("chinese"));
    QCOMPARE(lang.Load(), 1);
    QCOMPARE(lang.Text(33801), QString::fromUtf8("导出"));
    WriteLanguageChoice("english");
    QCOMPARE(sandbox.Contents(), QByteArray("english"));
    QCOMPARE(lang.Load(), 2);
    QCOMPARE(lang.Text(33801), QString("Export"));
  }

  void writingKeepsWhatFollowsTheWord() {
    LanguageSandbox sandbox("chinese-notes");
    WriteLanguageChoice("english");
    QCOMPARE(sandbox.Contents(), QByteArray("english-notes"));
  }

  // Only the file is missing here. The folder is there, which is what makes this differ from the
  // case without Datas, where nothing gets created.
  void writingCreatesAMissingFile() {
    LanguageSandbox sandbox(nullptr);
    WriteLanguageChoice("english");
    QCOMPARE(sandbox.Contents(), QByteArray("english"));
  }

  void missingTableKeepsTheType() {
    // An empty folder stands in for the string tables. The type comes from the language file
    // alone, so it is still right while each text is empty.
    QTemporaryDir empty_tables;
    for (const char* word : {"chinese", "english"}) {
      LanguageSandbox sandbox(word, true, empty_tables.path());
      LanguageResources lang;
      const int expected = QByteArray(word) == "english" ? 2 : 1;
      QCOMPARE(lang.Load(), expected);
      QVERIFY(!lang.HasTable());
      QVERIFY(lang.Text(12001).isEmpty());
      QVERIFY(lang.MessageCaption().isEmpty());
    }
  }

  void reloadFollowsTheFile() {
    LanguageSandbox sandbox("chinese");
    LanguageResources lang;
    QCOMPARE(lang.Load(), 1);
    QCOMPARE(lang.Text(36401), QString::fromUtf8("后退"));
    QFile file(sandbox.FilePath());
    // WriteOnly also empties the file, so exactly "english" remains and the match succeeds.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("english");
    // Closing flushes the buffered word; a load before that could still find an empty file and
    // choose Chinese.
    file.close();
    QCOMPARE(lang.Load(), 2);
    QCOMPARE(lang.Text(36401), QString("Back"));
  }

  void everyIdHasBothTexts() {
    // Both objects outlive their sandboxes, so the texts compared below come from the tables
    // already loaded and not from files read at each call. The inner blocks keep the two sandboxes
    // from being active together.
    LanguageResources chinese, english;
    {
      LanguageSandbox sandbox("chinese");
      QCOMPARE(chinese.Load(), 1);
    }
    {
      LanguageSandbox sandbox("english");
      QCOMPARE(english.Load(), 2);
    }
    for (int id : kAllIds) {
      QVERIFY2(!chinese.Text(id).isEmpty(), qPrintable(QString("Chinese %1").arg(id)));
      QVERIFY2(!english.Text(id).isEmpty(), qPrintable(QString("English %1").arg(id)));
    }
    // IDs that are not in the tables give an empty text, which is why the test for emptiness in
    // the loop can find a missing one.
    QVERIFY(chinese.Text(99999).isEmpty());
    QVERIFY(english.Text(0).isEmpty());
    // The drive dialog finds the letter before the first colon of an
    // entry, so the entry prefix must hold none.
    QVERIFY(!chinese.Text(2611).contains(':'));
    QVERIFY(!english.Text(2611).contains(':'));
    // The limit is 14 UTF-16 units. The Chinese caption takes 8 of them, five letters, a space and
    // two characters, and the English one takes 5.
    QVERIFY(chinese.MessageCaption().size() <= 14);
    QVERIFY(english.MessageCaption().size() <= 14);
    // Guards against both objects having loaded the same table, which the checks above would not
    // notice.
    QVERIFY(chinese.Text(29001) != english.Text(29001));
  }

  void defaultFileLocation() {
    QTemporaryDir program;
    // Only the path is formed here. The folder is made later, so the first lookup has to fall back
    // on the configuration folder.
    const QString beside = program.path() + "/Datas";
    // No Datas folder beside the program: the user's configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QCOMPARE(LanguageFilePathFor(program.path()), config + "/tovek/Datas/language.txt");
    // The lookup has created the folder on the way, so a later write has a place to go.
    QVERIFY(QFileInfo(config + "/tovek/Datas").isDir());
    // A writable Datas folder beside the program wins.
    QVERIFY(QDir().mkpath(beside));
    // The same call now gives another answer, so the choice is made afresh each time and is not
    // remembered.
    QCOMPARE(LanguageFilePathFor(program.path()), beside + "/language.txt");
    // Without a test override the program's own folder decides.
    SetLanguageDirsForTesting(QString(), QString());
    // This takes away the directory overrides for the rest of the process, which is harmless only
    // because no test follows that relies on them without a sandbox of its own.
    QCOMPARE(LanguageFilePath(), LanguageFilePathFor(QCoreApplication::applicationDirPath()));
  }
};

TOVEK_GUI_TEST_MAIN(LanguageResourcesTest)
#include "LanguageResourcesTest.moc"
