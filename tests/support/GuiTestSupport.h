// Shared set-up of the widget tests: a private language folder, the built
// string tables, Qt's test mode for standard paths, and a main() for Qt
// Test classes that need a QApplication.
#ifndef TOVEK_TESTS_SUPPORT_GUI_TEST_SUPPORT_H_
#define TOVEK_TESTS_SUPPORT_GUI_TEST_SUPPORT_H_

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// The folder where the build puts ChineseRes.qm and EngRes.qm.
QString BuiltTablesDir();

// A stand-in for the program's folder: <tmp>/Datas/language.txt, with the
// language lookups pointed at it and at the built tables while it lives.
class LanguageSandbox {
 public:
  // contents: what the language file holds; no file when null.
  // with_datas: whether the Datas folder exists at all.
  explicit LanguageSandbox(const char* contents = "chinese", bool with_datas = true,
                           const QString& tables_dir = BuiltTablesDir());
  ~LanguageSandbox();

  QString FilePath() const;
  QByteArray Contents() const;
  bool FileExists() const;

 private:
  QTemporaryDir dir_;
};

// Test mode for standard paths, no pause between table load attempts.
void InitGuiTest();

#define TOVEK_GUI_TEST_MAIN(TestClass)      \
  int main(int argc, char** argv) {         \
    QApplication app(argc, argv);           \
    InitGuiTest();                          \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }

#endif  // TOVEK_TESTS_SUPPORT_GUI_TEST_SUPPORT_H_
