// The named text and icon numbers (widgets/TextIds.h, widgets/IconIds.h)
// against what the program ships: every name stands for a text both
// language tables hold or for an icon the program draws, and every text and
// icon has its name.  The headers are read as text so that a constant added
// later is checked without this file changing.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "tests/support/GuiTestSupport.h"
#include "widgets/IconIds.h"
#include "widgets/LanguageResources.h"
#include "widgets/ShellIcons.h"
#include "widgets/TextIds.h"

namespace {

QString SourceFile(const QString& relative) {
  return QStringLiteral(TOVEK_SOURCE_DIR) + '/' + relative;
}

QString ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

// The constants a header defines whose names start with prefix: name to
// value, in the order written; a name given twice is kept twice.
QList<QPair<QString, int>> Constants(const QString& header, const QString& prefix) {
  QList<QPair<QString, int>> found;
  const QRegularExpression re("inline constexpr int (" + prefix + "\\w+) = (\\d+);");
  auto it = re.globalMatch(ReadAll(SourceFile(header)));
  while (it.hasNext()) {
    const auto m = it.next();
    found.append({m.captured(1), m.captured(2).toInt()});
  }
  return found;
}

// The message ids of a language table source.
QSet<int> TableIds(const QString& table) {
  QSet<int> ids;
  const QRegularExpression re("<message id=\"(\\d+)\">");
  auto it = re.globalMatch(ReadAll(SourceFile("resources/" + table)));
  while (it.hasNext()) ids.insert(it.next().captured(1).toInt());
  return ids;
}

// Each value once; returns the names that repeat a value.
QStringList Repeats(const QList<QPair<QString, int>>& constants) {
  QMap<int, QString> seen;
  QStringList repeats;
  for (const auto& [name, value] : constants) {
    if (seen.contains(value)) repeats << name + " = " + seen[value];
    seen[value] = name;
  }
  return repeats;
}

}  // namespace

class IdNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyTextNameIsInBothTables() {
    const auto constants = Constants("widgets/TextIds.h", "kText");
    QVERIFY(!constants.isEmpty());
    QVERIFY2(Repeats(constants).isEmpty(), qPrintable(Repeats(constants).join(", ")));

    LanguageResources chinese, english;
    {
      LanguageSandbox sandbox("chinese");
      QCOMPARE(chinese.Load(), 1);
    }
    {
      LanguageSandbox sandbox("english");
      QCOMPARE(english.Load(), 2);
    }
    QSet<int> named;
    for (const auto& [name, id] : constants) {
      named.insert(id);
      QVERIFY2(!chinese.Text(id).isEmpty(), qPrintable("Chinese table lacks " + name));
      QVERIFY2(!english.Text(id).isEmpty(), qPrintable("English table lacks " + name));
    }
    // Every text of either table has a name, so no code needs a bare number.
    for (const QString table : {"EngRes.ts", "ChineseRes.ts"}) {
      const QSet<int> ids = TableIds(table);
      QVERIFY2(!ids.isEmpty(), qPrintable(table));
      QSet<int> unnamed = ids - named;
      QStringList list;
      for (int id : unnamed) list << QString::number(id);
      QVERIFY2(unnamed.isEmpty(), qPrintable(table + " texts without a name: " + list.join(' ')));
    }
    // The header is the one the program compiles.
    QCOMPARE(english.MessageCaption(), english.Text(tovek::kTextMessageCaption).left(14));
  }

  // A count in an English text is said in its number ("1 file", "2 files"),
  // never as "file(s)": the counted texts come in a form for one and one for
  // more.
  void noEnglishTextHedgesItsPlural() {
    const QRegularExpression re("<translation>([^<]*\\(s\\)[^<]*)</translation>");
    QStringList hedged;
    auto it = re.globalMatch(ReadAll(SourceFile("resources/EngRes.ts")));
    while (it.hasNext()) hedged << it.next().captured(1);
    QVERIFY2(hedged.isEmpty(), qPrintable(hedged.join('\n')));
  }

  void everyIconNameIsDrawn() {
    const auto icons = Constants("widgets/IconIds.h", "kIcon");
    QVERIFY(!icons.isEmpty());
    QVERIFY2(Repeats(icons).isEmpty(), qPrintable(Repeats(icons).join(", ")));
    QSet<int> named;
    for (const auto& [name, id] : icons) {
      named.insert(id);
      QVERIFY2(!AppIcon(id).isNull(), qPrintable(name));
    }
    // Every icon file the program carries has a name.
    QSet<int> files;
    for (const QString& file : QDir(SourceFile("resources/icons")).entryList({"*.svg"})) {
      files.insert(file.chopped(4).toInt());
    }
    QVERIFY(!files.isEmpty());
    QCOMPARE(named, files);

    const auto pictures = Constants("widgets/IconIds.h", "kPicture");
    QVERIFY(!pictures.isEmpty());
    for (const auto& [name, id] : pictures) QVERIFY2(!AppPicture(id).isNull(), qPrintable(name));
    QVERIFY(AppPicture(tovek::kIconProgram).isNull());
  }
};

TOVEK_GUI_TEST_MAIN(IdNamesTest)
#include "id_names_test.moc"
