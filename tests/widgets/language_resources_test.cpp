// The language file rules and the two string tables.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "tests/support/GuiTestSupport.h"
#include "widgets/LanguageResources.h"
#include "widgets/TextIds.h"

namespace {

// Every string ID the program's windows and messages use.
const int kAllIds[] = {tovek::kTextPasswordOk,
                       tovek::kTextPasswordCancel,
                       tovek::kTextMessageCaption,
                       tovek::kTextPasswordHintTail,
                       tovek::kTextDiskEntryPrefix,
                       tovek::kTextFreeSpaceLabel,
                       tovek::kTextNameTaken,
                       tovek::kTextActivityLogFailed,
                       tovek::kTextPickerCancel,
                       tovek::kTextAboutCopyright,
                       tovek::kTextOk,
                       tovek::kTextCancel,
                       tovek::kTextSaveToCaption,
                       tovek::kTextContactLink,
                       tovek::kTextAboutCaption,
                       tovek::kTextBusyReadingStore,
                       tovek::kTextBusyClearingMirror,
                       tovek::kTextBusyExportingWholeStore,
                       tovek::kTextFolderNameLabel,
                       tovek::kTextNewFolder,
                       tovek::kTextEmptyName,
                       tovek::kTextSaveToDriveLabel,
                       tovek::kTextSaveToFoldersGroup,
                       tovek::kTextSaveToDestinationLabel,
                       tovek::kTextSaveToNamesLabel,
                       tovek::kTextSaveToViewLabel,
                       tovek::kTextViewFoldersAndFiles,
                       tovek::kTextViewFoldersOnly,
                       tovek::kTextViewFilesOnly,
                       tovek::kTextSaveToFolderNotCreated,
                       tovek::kTextSelectDiskCaption,
                       tovek::kTextNoDiskSelected,
                       tovek::kTextNoDiskFound,
                       tovek::kTextBusyExportingFiles,
                       tovek::kTextAboutProduct,
                       tovek::kTextTrayTip,
                       tovek::kTextNoSelection,
                       tovek::kTextFolderWithoutNode,
                       tovek::kTextImportQuestion,
                       tovek::kTextImportCancelled,
                       tovek::kTextExportFinished,
                       tovek::kTextImportFinished,
                       tovek::kTextWholeStoreNames,
                       tovek::kTextWholeStoreNotice,
                       tovek::kTextBusySumming,
                       tovek::kTextEntryWithoutNode,
                       tovek::kTextImportNoRoom,
                       tovek::kTextBusyImporting,
                       tovek::kTextBusyMeasuring,
                       tovek::kTextImportStoppedByDisk,
                       tovek::kTextBusySaving,
                       tovek::kTextBusyRefreshing,
                       tovek::kTextExportOneQuestion,
                       tovek::kTextPasswordLabel,
                       tovek::kTextPasswordHint,
                       tovek::kTextRequiredMark,
                       tovek::kTextPasswordCaption,
                       tovek::kTextWrongPassword,
                       tovek::kTextHomePageLink,
                       tovek::kTextLinkOpenFailed,
                       tovek::kTextMailLink,
                       tovek::kTextExport,
                       tovek::kTextImport,
                       tovek::kTextDelete,
                       tovek::kTextMainWindowCaption,
                       tovek::kTextEditGroup,
                       tovek::kTextConfirmGroup,
                       tovek::kTextAdd,
                       tovek::kTextListDelete,
                       tovek::kTextFilesGroup,
                       tovek::kTextImportListCaption,
                       tovek::kTextNameColumn,
                       tovek::kTextPathColumn,
                       tovek::kTextListEmpty,
                       tovek::kTextListTooLong,
                       tovek::kTextListHoldsFolder,
                       tovek::kTextNothingSelected,
                       tovek::kTextPickerNamesLabel,
                       tovek::kTextPickerDriveLabel,
                       tovek::kTextPickerCaption,
                       tovek::kTextBack,
                       tovek::kTextBusyOpeningStore,
                       tovek::kTextEntriesDeleted,
                       tovek::kTextSplashTitle,
                       tovek::kTextOperationCaption,
                       tovek::kTextOperationQuestion,
                       tovek::kTextSaveToCancelQuestion,
                       tovek::kTextForbiddenCharacter,
                       tovek::kTextLocalFolderNotCreated};

// The desktop's locale while it lives.
struct LocaleOverride {
  // The locale is set for the whole process, so the object must live for as long as Load() is to
  // see it.
  explicit LocaleOverride(const QString& name) { SetLocaleForTesting(name); }
  // Clears the override instead of putting an earlier one back, so two of these must follow one
  // another and not be nested: the end of the inner one would also end the outer one's locale.
  ~LocaleOverride() { SetLocaleForTesting(QString()); }
};

}  // namespace

// Load() reads the language file and returns the type: 1 for Chinese, 2 for English, 0 when there
// is no language. The tests set up the file, the locale or the table folder, call Load(), and
// compare the type, the texts and what the file holds afterwards. The sandbox has to exist before
// Load() or WriteLanguageChoice() is called, since it decides which file they work on.
class LanguageResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  // The file counts as English only when its text is exactly "english", with a zero byte accepted
  // as its end. Anything else gives type 1, and the file is corrected in place. Example:
  // "english\n" is not an exact match, so its first seven bytes become "chinese" and the line
  // break stays, giving "chinese\n".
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
    // The comparison is case-sensitive, so a capital letter is enough to turn the choice into
    // Chinese.
    QTest::newRow("capital letter") << QByteArray("English") << true << 1 << QByteArray("chinese");
    QTest::newRow("empty file") << QByteArray("") << true << 1 << QByteArray("chinese");
    // A file shorter than the word grows to the full seven bytes: "eng" becomes "chinese".
    QTest::newRow("short word") << QByteArray("eng") << true << 1 << QByteArray("chinese");
    QTest::newRow("longer than the read")
        << QByteArray("english-and-much-more-than-twenty-bytes") << true << 1
        << QByteArray("chinese-and-much-more-than-twenty-bytes");
    // The length 12 is 7 letters, the zero byte and 4 more letters. Without it, QByteArray would
    // stop at the zero byte and the row would be the same as plain "english". The type is 2 and
    // the file is left untouched, tail included.
    QTest::newRow("word then zero byte")
        << QByteArray("english\0tail", 12) << true << 2 << QByteArray("english\0tail", 12);
  }

  void fileContents() {
    QFETCH(QByteArray, before);
    QFETCH(bool, exists);
    QFETCH(int, type);
    QFETCH(QByteArray, after);
    // The sandbox takes a C string, which ends at the first zero byte; a null pointer stands for
    // no file at all.
    LanguageSandbox sandbox(exists ? before.constData() : nullptr);
    if (exists) {  // write with its exact length (it may hold a zero byte)
      // Local to this block, so the file is closed and its bytes are on disk before Load() reads
      // it.
      QFile file(sandbox.FilePath());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(before);
    }
    QCOMPARE(sandbox.FileExists(), exists);

    LanguageResources lang;
    QCOMPARE(lang.Load(), type);
    QCOMPARE(lang.Type(), type);
    // Nothing but Load() has run since the file was written, so a changed content shows that
    // loading itself corrects the file.
    QCOMPARE(sandbox.Contents(), after);
    QVERIFY(lang.HasTable());
    // The caption comes from the loaded table, so comparing it proves that the table matching the
    // type was read, not just that the number is right.
    const QString expected_caption = type == 1 ? QString::fromUtf8("Tovek 提示") : QString("Tovek");
    QCOMPARE(lang.MessageCaption(), expected_caption);
    const QString expected_ok = type == 1 ? QString::fromUtf8("确定") : QString("OK");
    QCOMPARE(lang.Text(tovek::kTextOk), expected_ok);
  }

  // With no language file yet, the desktop's locale picks the language and
  // the choice is written.
  void firstStartFollowsTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("written");
    // The leading "zh" decides, whichever separator, script or region follows it. Other locales
    // give English, among them German and the plain "C" locale.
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
    // There is no language file, but its Datas folder exists, so the choice can be written. The
    // case without the folder is tested separately and ends with type 0.
    LanguageSandbox sandbox(nullptr);
    LanguageResources lang;
    {
      // Kept in a block of its own so that this override has ended before the opposite one is set
      // below.
      LocaleOverride desktop(locale);
      QCOMPARE(lang.Load(), type);
    }
    // The word was written by Load(); the test itself never writes the file.
    QCOMPARE(sandbox.Contents(), written);
    QVERIFY(lang.HasTable());
    // Only a first start asks the locale: the file decides from now on.
    LocaleOverride other(type == 1 ? "en_US" : "zh_CN");
    // The locale now points to the other language. Were it asked again, a zh_CN start would change
    // from type 1 to 2 here.
    QCOMPARE(lang.Load(), type);
  }

  void missingDatasFolderGivesNoLanguage() {
    // Without the Datas folder the choice can be neither read nor stored, and the locale is not
    // used in its place: the type is 0 and the texts stay empty.
    LanguageSandbox sandbox(nullptr, /*with_datas=*/false);
    LanguageResources lang;
    QCOMPARE(lang.Load(), 0);
    QVERIFY(!lang.HasTable());
    QVERIFY(lang.Text(tovek::kTextOk).isEmpty());
    QVERIFY(lang.MessageCaption().isEmpty());
    // Checked before the explicit write below, so that a file made by Load() would not be put down
    // to WriteLanguageChoice().
    QVERIFY(!sandbox.FileExists());
    // Writing cannot create the folder either.
    WriteLanguageChoice("english");
    QVERIFY(!sandbox.FileExists());
  }

  void switchingLeavesSevenBytes() {
    LanguageSandbox sandbox("english");
    LanguageResources lang;
    QCOMPARE(lang.Load(), 2);
    // Both words are seven bytes long, so writing one over the other leaves no remainder of the
    // old word behind.
    WriteLanguageChoice("chinese");
    QCOMPARE(sandbox.Contents(), QByteArray("chinese"));
    // The text is looked up only after a new Load(), the step that reads the file and picks the
    // table.
    QCOMPARE(lang.Load(), 1);
    QCOMPARE(lang.Text(tovek::kTextExport), QString::fromUtf8("导出"));
    WriteLanguageChoice("english");
    QCOMPARE(sandbox.Contents(), QByteArray("english"));
    QCOMPARE(lang.Load(), 2);
    QCOMPARE(lang.Text(tovek::kTextExport), QString("Export"));
  }

  void writingKeepsWhatFollowsTheWord() {
    LanguageSandbox sandbox("chinese-notes");
    // Only the seven bytes of the word are overwritten; the file is not truncated. "chinese-notes"
    // stays 13 bytes long and becomes "english-notes".
    WriteLanguageChoice("english");
    QCOMPARE(sandbox.Contents(), QByteArray("english-notes"));
  }

  void writingCreatesAMissingFile() {
    LanguageSandbox sandbox(nullptr);
    // A missing file is created as long as its folder exists; only a missing folder keeps the
    // choice from being written.
    WriteLanguageChoice("english");
    QCOMPARE(sandbox.Contents(), QByteArray("english"));
  }

  void missingTableKeepsTheType() {
    QTemporaryDir empty_tables;
    for (const char* word : {"chinese", "english"}) {
      // The third argument points the table lookup at an empty folder. The language file is still
      // readable, so the type is known while no table can be loaded. The sandbox belongs to one
      // pass of the loop and is gone before the next word is tried.
      LanguageSandbox sandbox(word, true, empty_tables.path());
      LanguageResources lang;
      // Wrapped in QByteArray to compare the characters; == on two plain char pointers would
      // compare addresses.
      const int expected = QByteArray(word) == "english" ? 2 : 1;
      QCOMPARE(lang.Load(), expected);
      // A known type does not imply texts: code that needs them has to ask HasTable() or cope with
      // empty strings, as returned here for the button text and the caption.
      QVERIFY(!lang.HasTable());
      QVERIFY(lang.Text(tovek::kTextOk).isEmpty());
      QVERIFY(lang.MessageCaption().isEmpty());
    }
  }

  void reloadFollowsTheFile() {
    LanguageSandbox sandbox("chinese");
    LanguageResources lang;
    QCOMPARE(lang.Load(), 1);
    QCOMPARE(lang.Text(tovek::kTextBack), QString::fromUtf8("后退"));
    QFile file(sandbox.FilePath());
    // Opened for writing only, which empties the file first. The word is replaced without
    // WriteLanguageChoice(), as an editor or another program would do it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("english");
    // The QFile object lives to the end of the test, so without this the word could still sit in
    // its write buffer when Load() reads the file.
    file.close();
    QCOMPARE(lang.Load(), 2);
    QCOMPARE(lang.Text(tovek::kTextBack), QString("Back"));
  }

  void everyIdHasBothTexts() {
    // Both objects are used after their sandboxes have ended: each keeps the table it loaded, so
    // the two languages can be compared side by side.
    LanguageResources chinese, english;
    {
      // One sandbox at a time, because both would redirect the same language file location.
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
    // An unknown number gives an empty text and no error, both far above the ids in use and at 0.
    // The loop above relies on this to notice a missing entry.
    QVERIFY(chinese.Text(99999).isEmpty());
    QVERIFY(english.Text(0).isEmpty());
    // The drive dialog finds the letter before the first colon of an
    // entry, so the entry prefix must hold none.
    QVERIFY(!chinese.Text(tovek::kTextDiskEntryPrefix).contains(':'));
    QVERIFY(!english.Text(tovek::kTextDiskEntryPrefix).contains(':'));
    // The caption is limited to 14 characters, counted in QChars and not in bytes, so a Chinese
    // character counts as one.
    QVERIFY(chinese.MessageCaption().size() <= 14);
    QVERIFY(english.MessageCaption().size() <= 14);
    // Guards against both objects having loaded the same table, which the checks for non-empty
    // texts would not notice.
    QVERIFY(chinese.Text(tovek::kTextSelectDiskCaption) !=
            english.Text(tovek::kTextSelectDiskCaption));
  }

  void defaultFileLocation() {
    // Stands for the program's folder and starts without Datas, so the first lookup has to fall
    // back to the user's configuration folder.
    QTemporaryDir program;
    const QString beside = program.path() + "/Datas";
    // No Datas folder beside the program: the user's configuration folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // This has to be checked before the folder beside the program is created, since that one takes
    // precedence from then on.
    QCOMPARE(LanguageFilePathFor(program.path()), config + "/tovek/Datas/language.txt");
    // The test did not create this folder: asking for the path also makes the folder, so that a
    // first choice can be written there.
    QVERIFY(QFileInfo(config + "/tovek/Datas").isDir());
    // A writable Datas folder beside the program wins.
    QVERIFY(QDir().mkpath(beside));
    QCOMPARE(LanguageFilePathFor(program.path()), beside + "/language.txt");
    // Without a test override the program's own folder decides.
    SetLanguageDirsForTesting(QString(), QString());
    QCOMPARE(LanguageFilePath(), LanguageFilePathFor(QCoreApplication::applicationDirPath()));
  }
};

TOVEK_GUI_TEST_MAIN(LanguageResourcesTest)
#include "language_resources_test.moc"
