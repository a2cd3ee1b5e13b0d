// The file picker and the import list dialog on a scratch folder: order of
// rows, duplicates, the one-to-ten rule, folders refused, Delete of
// scattered rows, Select and Enter in the picker, Back, and which roots and
// entries the picker offers.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "widgets/IconButton.h"
#include "store/TransferProgress.h"
#include "transfers/ExistingFileQuestion.h"
#include "transfers/ImportListDialog.h"
#include "transfers/FilePickerDialog.h"
#include "transfers/LocalVolumes.h"
#include "transfers/PathList.h"
#include "widgets/LanguageResources.h"
#include "widgets/WaitWindow.h"
#include "widgets/TextIds.h"

namespace {

// Parent folders are made first, so a test can name a nested file such as "/data/a.txt" in an
// empty scratch folder. An existing file is truncated. QVERIFY returns from this helper only: a
// failed open marks the test as failed, but the caller runs on.
void Touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// n files f0 .. f<n-1> in dir.
QStringList Files(const QString& dir, int n) {
  // With n = 0 the loop is skipped and the list is empty, which the "none" row of the one-to-ten
  // test uses. The paths come back in rising order, so an import list that puts new rows on top
  // shows them reversed.
  QStringList paths;
  for (int i = 0; i < n; ++i) {
    paths << QStringLiteral("%1/f%2.txt").arg(dir).arg(i);
    Touch(paths.last());
  }
  return paths;
}

// Replaces the selection with the named entries. The order of names carries no meaning for the
// list, so callers can pass them out of order to check that results follow the list's order. The
// check on items keeps front() from being called on an empty list.
void SelectItems(QListWidget* list, const QStringList& names) {
  list->clearSelection();
  for (const QString& name : names) {
    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    items.front()->setSelected(true);
  }
}

// What a label or a tooltip shows of text in this format: rich text is
// rendered, and read back as the characters on the screen.
QString Shown(const QString& text, Qt::TextFormat format) {
  // AutoText is decided by the same Qt guess that labels and tooltips use. A path holding "<h1>"
  // counts as rich, and rendering it drops the tag, so a comparison with the stored path fails
  // unless the widget's text was escaped. Plain text comes back unchanged, so both ways of showing
  // a name literally pass.
  const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  if (!rich) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

// sendEvent delivers at once and straight to w, so the widget needs no keyboard focus. It takes no
// ownership, which is why the event can live on the stack.
void PressEnter(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

}  // namespace

// Qt Test runs each private slot as a test, with init and cleanup around it. A slot ending in
// _data fills a table, and the test of the same name then runs once per row, with a new sandbox
// each time.
class ImportDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { language_ = std::make_unique<LanguageSandbox>("english"); }
  void cleanup() { language_.reset(); }

  // Stored names reach three places as parts of local paths: the question
  // before a local file is replaced, the path list's tooltips and the wait
  // window's file tooltip.  Each shows them as they stand, never as markup.
  void StoredNamesWithMarkupAreShownLiterally_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("heading") << QString("<h1>Replace is safe");
    QTest::newRow("bold") << QString("<b>bold<b> & <i>more");
    QTest::newRow("entity") << QString("a &amp; b<br>c");
  }
  void StoredNamesWithMarkupAreShownLiterally() {
    QFETCH(QString, name);
    const QString path = "/home/u/out/" + name;
    LanguageResources lang;
    lang.Load();

    QString question;
    QTimer answer;
    // AskExistingFile blocks until its box is answered, so the answer must come from a timer
    // firing inside the box's own event loop. It polls every 5 ms, and ticks before the box is the
    // active modal window return without effect. The captured locals outlive the timer's use.
    connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->objectName() != "existingFileQuestion") return;
      // This is the object name Qt itself gives to the text label of a QMessageBox.
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      if (label != nullptr) question = Shown(label->text(), label->textFormat());
      box->findChild<QAbstractButton*>("skipButton")->click();
    });
    answer.start(5);
    bool all = false;
    QCOMPARE(tovek::AskExistingFile(nullptr, lang, path, &all), tovek::ExistingAnswer::kSkip);
    answer.stop();
    // The question has other words around the path, so the path is searched for rather than
    // compared with the whole text.
    QVERIFY2(question.contains(path), qPrintable(question));

    tovek::PathList list;
    list.AddPathRow(name, path, QIcon());
    QCOMPARE(Shown(list.item(0, 1)->toolTip(), Qt::AutoText), path);

    // The window is handed a pointer to progress, so progress is declared first and is destroyed
    // last. Refresh is called by hand, with no wait for a timer. The tooltip carries the full path
    // and the label only its last part, which equals name because none of the test names holds a
    // slash.
    tovek::TransferProgress progress;
    progress.BeginFile(path.toStdString());
    tovek::WaitWindow wait(100, "busy");
    wait.FollowTransfer(&progress, "Cancel", "Stopping");
    wait.Refresh();
    QCOMPARE(Shown(wait.FileLabel()->toolTip(), Qt::AutoText), path);
    QCOMPARE(Shown(wait.FileLabel()->text(), wait.FileLabel()->textFormat()), name);
  }

  // ---- Import list ----

  void RowsGoOnTopAndOkGivesThemBackTopFirst() {
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.txt", b = dir.path() + "/b.txt";
    Touch(a);
    Touch(b);
    tovek::ImportListDialog dlg({});
    // The paths are added one after another, each above the last: a goes in, then b lands over it,
    // giving b, a. OK returns the rows in that displayed order, not in the order given.
    dlg.SetImportList({a, b});
    QCOMPARE(dlg.List()->Names(), QStringList({"b.txt", "a.txt"}));
    QCOMPARE(dlg.List()->Paths(), QStringList({b, a}));
    MessageLog messages;
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.ImportList(), QStringList({b, a}));
    QVERIFY(messages.shown.isEmpty());
  }

  void AddSkipsAPathAlreadyListedButNotOtherLetterCase() {
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.txt", upper = dir.path() + "/A.txt";
    const QString c = dir.path() + "/c.txt";
    // The constructor's argument is the picker that OnAdd calls for new paths; tests that never
    // call OnAdd pass an empty one. Here a is already listed and skipped, upper goes on top of it,
    // then c on top of that: c, upper, a. None of these files exists, so adding does not check for
    // that.
    tovek::ImportListDialog dlg([&](QWidget*) { return QStringList({a, upper, c}); });
    dlg.SetImportList({a});
    dlg.OnAdd();
    QCOMPARE(dlg.List()->Paths(), QStringList({c, upper, a}));
  }

  void OkLetsOneToTenFilesThrough_data() {
    QTest::addColumn<int>("rows");
    // A message of 0 stands for a list that OK accepts without showing anything.
    QTest::addColumn<int>("message");
    QTest::newRow("none") << 0 << tovek::kTextListEmpty;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("ten") << 10 << 0;
    QTest::newRow("eleven") << 11 << tovek::kTextListTooLong;
  }
  void OkLetsOneToTenFilesThrough() {
    QFETCH(int, rows);
    QFETCH(int, message);
    QTemporaryDir dir;
    tovek::ImportListDialog dlg({});
    // Setting eleven rows is not refused here; the limit is applied when OK is pressed.
    dlg.SetImportList(Files(dir.path(), rows));
    MessageLog messages;
    dlg.accept();
    if (message == 0) {
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.ImportList().size(), rows);
      QVERIFY(messages.shown.isEmpty());
      return;
    }
    QCOMPARE(messages.Texts(), QStringList({LanguageText(message)}));
    QCOMPARE(messages.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(messages.shown[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // Rejected is 0, the result a new dialog starts with, so it also reads this way while accept
    // has refused to finish.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));  // still open
    if (rows == 11) {
      // Deleting one row lets OK pass.
      dlg.List()->selectRow(4);
      // Eleven rows less one is ten, the highest count allowed. The same dialog is used again, so
      // a refused OK must leave its rows and state usable.
      dlg.OnDelete();
      dlg.accept();
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.ImportList().size(), 10);
    }
  }

  void AFolderOrAVanishedPathIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("vanished file") << "vanished";
  }
  void AFolderOrAVanishedPathIsRefused() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QStringList files = Files(dir.path(), 2);
    const QString odd = dir.path() + "/odd";
    // For "vanished" nothing is created at this path, so the row names something that is not
    // there. Both kinds lead to the same message.
    if (kind == "folder") QVERIFY(QDir().mkdir(odd));
    tovek::ImportListDialog dlg({});
    dlg.SetImportList({files[0], odd, files[1]});
    MessageLog messages;
    dlg.accept();
    QCOMPARE(messages.Texts(), QStringList({LanguageText(tovek::kTextListHoldsFolder)}));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Deleting that row lets OK pass.
    dlg.List()->selectRow(1);
    // The rows read files[1], odd, files[0], so the refused path is row 1 whichever way the list
    // is turned. The return value is the number of rows removed.
    QCOMPARE(dlg.List()->RemoveSelectedRows(), 1);
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.ImportList(), QStringList({files[1], files[0]}));
  }

  void DeleteRemovesExactlyTheSelectedRows() {
    QTemporaryDir dir;
    tovek::ImportListDialog dlg({});
    dlg.SetImportList(Files(dir.path(), 7));  // rows read f6 .. f0
    MessageLog messages;
    // With nothing selected, Delete shows a message and leaves the rows alone.
    dlg.OnDelete();
    QCOMPARE(messages.Texts(), QStringList({LanguageText(tovek::kTextNothingSelected)}));
    QCOMPARE(dlg.List()->rowCount(), 7);
    // Rows 0, 3 and 6 are f6, f3 and f0. Each removal moves the rows below it up: once row 0 is
    // gone, row 3 holds f2 instead of f3. Scattered rows therefore catch a removal that works from
    // outdated row numbers.
    for (int row : {0, 3, 6}) {
      // Select adds to the current selection, so the three rows build up, and Rows widens each
      // index to its whole row.
      dlg.List()->selectionModel()->select(dlg.List()->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    dlg.OnDelete();
    QCOMPARE(dlg.List()->Names(), QStringList({"f5.txt", "f4.txt", "f2.txt", "f1.txt"}));
  }

  void CancelClosesWithoutAQuestion() {
    tovek::ImportListDialog dlg({});
    MessageLog messages;
    // The dialog is shown first, so that being invisible after reject proves it closed.
    dlg.show();
    dlg.reject();
    QVERIFY(!dlg.isVisible());
    QVERIFY(messages.shown.isEmpty());
  }

  // ---- File picker ----

  void SelectGivesFullPathsInListOrderAndTheNamesField() {
    QTemporaryDir dir;
    Touch(dir.path() + "/data/a.txt");
    Touch(dir.path() + "/data/b.txt");
    // The picker takes its roots and the paths to leave out, and opens at the first root. The path
    // field ends in a slash.
    tovek::FilePickerDialog dlg({dir.path() + "/data"}, {});
    QCOMPARE(dlg.PathField()->text(), dir.path() + "/data/");
    SelectItems(dlg.FolderList(), {"b.txt", "a.txt"});
    // The names are joined with "/", which cannot occur inside a file name. They were selected as
    // b, a but appear in list order.
    QCOMPARE(dlg.NamesField()->text(), QString("a.txt/b.txt"));
    dlg.Select();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Picked(), QStringList({dir.path() + "/data/a.txt", dir.path() + "/data/b.txt"}));
  }

  void TheSelectButtonSpeaksTheWindowsLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << "english"
                             << "Select";
    QTest::newRow("chinese") << "chinese" << QString::fromUtf8("选择");
  }
  void TheSelectButtonSpeaksTheWindowsLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    // Assigning over the old pointer alone would build the new sandbox before destroying the old
    // one, hence the separate reset.
    language_.reset();  // the old sandbox's end would undo the new one's settings
    language_ = std::make_unique<LanguageSandbox>(language.toLatin1().constData());
    QTemporaryDir dir;
    tovek::FilePickerDialog dlg({dir.path()}, {});
    QCOMPARE(dlg.SelectButton()->text(), text);
  }

  // The picker reopens where the last pick was: a folder below a root opens
  // with that root chosen and Back on; a folder gone or outside every root
  // leaves it at the first root.
  void OpenAtShowsTheLastPickedFolder() {
    QTemporaryDir dir;
    Touch(dir.path() + "/home/docs/sub/a.txt");
    Touch(dir.path() + "/other/b.txt");
    tovek::FilePickerDialog dlg({dir.path() + "/home", dir.path() + "/other"}, {});
    dlg.OpenAt(dir.path() + "/home/docs/sub");
    QCOMPARE(dlg.PathField()->text(), dir.path() + "/home/docs/sub/");
    QCOMPARE(dlg.ListNames(), QStringList({"a.txt"}));
    QVERIFY(dlg.BackButton()->isEnabled());
    // Opening a root itself moves the drive box to it and switches Back off, although Back was on
    // a moment ago.
    dlg.OpenAt(dir.path() + "/other");
    QCOMPARE(dlg.DriveBox()->currentIndex(), 1);
    QVERIFY(!dlg.BackButton()->isEnabled());
    tovek::FilePickerDialog fresh({dir.path() + "/home"}, {});
    // The "/other" folder exists but is no root of this picker, so existing is not enough. An
    // empty path is treated like a missing folder.
    for (const QString& nowhere : {dir.path() + "/gone", dir.path() + "/other", QString()}) {
      fresh.OpenAt(nowhere);
      QCOMPARE(fresh.PathField()->text(), dir.path() + "/home/");
    }
  }

  void SelectWithNothingSelectedGivesAnEmptyList() {
    QTemporaryDir dir;
    Touch(dir.path() + "/a.txt");
    tovek::FilePickerDialog dlg({dir.path()}, {});
    // Select still accepts the dialog here, so a caller must be ready for an accepted result with
    // no paths.
    dlg.Select();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.Picked().isEmpty());
  }

  void EnterDoesNothing() {
    QTemporaryDir dir;
    Touch(dir.path() + "/a.txt");
    tovek::FilePickerDialog dlg({dir.path()}, {});
    dlg.show();
    // A file is selected first, so that an Enter taken as Select would show up in Picked. The key
    // goes to the list and to the dialog itself, because a QDialog normally clicks its default
    // button on Enter.
    SelectItems(dlg.FolderList(), {"a.txt"});
    PressEnter(dlg.FolderList());
    PressEnter(&dlg);
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.Picked().isEmpty());
    dlg.reject();
  }

  void DoubleClickOpensFoldersAndBackClimbs() {
    QTemporaryDir dir;
    Touch(dir.path() + "/top/sub/deep.txt");
    Touch(dir.path() + "/top/file.txt");
    tovek::FilePickerDialog dlg({dir.path() + "/top"}, {});
    QVERIFY(!dlg.BackButton()->isEnabled());
    QCOMPARE(dlg.ListNames(), QStringList({"sub", "file.txt"}));  // folders first
    SelectItems(dlg.FolderList(), {"file.txt"});
    dlg.OpenSelectedFolder();  // a file: nothing happens
    QCOMPARE(dlg.PathField()->text(), dir.path() + "/top/");
    QVERIFY(!dlg.BackButton()->isEnabled());
    SelectItems(dlg.FolderList(), {"sub"});
    dlg.OpenSelectedFolder();
    QCOMPARE(dlg.PathField()->text(), dir.path() + "/top/sub/");
    QCOMPARE(dlg.ListNames(), QStringList({"deep.txt"}));
    QVERIFY(dlg.NamesField()->text().isEmpty());
    QVERIFY(dlg.BackButton()->isEnabled());
    dlg.GoToParent();
    QCOMPARE(dlg.PathField()->text(), dir.path() + "/top/");
    // Back climbs no higher than "/", which keeps its single "/".
    for (int i = 0; i < 30 && dlg.BackButton()->isEnabled(); ++i) dlg.GoToParent();
    QCOMPARE(dlg.PathField()->text(), QString("/"));
    QVERIFY(!dlg.BackButton()->isEnabled());
  }

  void ALinkToAFolderIsBrowsedAndTheExcludedPathsAreNotListed() {
    QTemporaryDir dir;
    Touch(dir.path() + "/real/inside.txt");
    // This excluded folder sits one level below the root, so the exclusion must also hold in
    // folders opened later. As it is the sole entry of mirror, that folder lists as empty.
    Touch(dir.path() + "/mirror/NORVALEDATA/x");
    Touch(dir.path() + "/disk.img");
    QVERIFY(QFile::link(dir.path() + "/real", dir.path() + "/linked"));
    tovek::FilePickerDialog dlg({dir.path()},
                                {dir.path() + "/mirror/NORVALEDATA", dir.path() + "/disk.img"});
    QVERIFY(!dlg.ListNames().contains("disk.img"));
    SelectItems(dlg.FolderList(), {"mirror"});
    dlg.OpenSelectedFolder();
    QVERIFY(dlg.ListNames().isEmpty());
    dlg.GoToParent();
    SelectItems(dlg.FolderList(), {"linked"});
    dlg.OpenSelectedFolder();
    QCOMPARE(dlg.ListNames(), QStringList({"inside.txt"}));
  }

  void ChoosingAnotherRootListsItAndEmptiesTheNames() {
    QTemporaryDir one, two;
    Touch(one.path() + "/a.txt");
    Touch(two.path() + "/b.txt");
    tovek::FilePickerDialog dlg({one.path(), two.path()}, {});
    SelectItems(dlg.FolderList(), {"a.txt"});
    QCOMPARE(dlg.NamesField()->text(), QString("a.txt"));
    dlg.DriveBox()->setCurrentIndex(1);
    // The handler is called directly, so the test does not depend on which signal of the box it is
    // connected to.
    dlg.OnDriveChanged(1);
    QCOMPARE(dlg.ListNames(), QStringList({"b.txt"}));
    QVERIFY(dlg.NamesField()->text().isEmpty());
  }

  void PickerRootsAreHomeThenFixedVolumesWithoutTheExcluded() {
    QTemporaryDir mounts, sys;
    // A fake sysfs with a fixed disk sda and a USB stick sdb.
    for (const auto& [disk, bus] : {std::pair{"sda", "/pci0/ata1"}, {"sdb", "/pci0/usb2/2-1"}}) {
      const QString path = sys.path() + "/devices" + bus + "/block/" + disk;
      QDir().mkpath(path);
      Touch(path + "/removable", "0");
      QDir().mkpath(sys.path() + "/class/block");
      QVERIFY(QFile::link(path, sys.path() + "/class/block/" + disk));
    }
    const QString m = mounts.path();
    for (const char* d : {"home", "data", "ro", "stick", "run/user/tovek/NORVALEDATA"}) {
      QDir(m).mkpath(d);
    }
    // The data volume is listed twice but may appear once in the result, stick is dropped for its
    // USB disk, and the NORVALEDATA mount is named in the excluded paths. The ro volume stays,
    // although its flag is true.
    const std::vector<tovek::MountedVolume> volumes = {
        {m + "/data", "/dev/sda", false},  {m + "/ro", "/dev/sda", true},
        {m + "/stick", "/dev/sdb", false}, {m + "/run/user/tovek/NORVALEDATA", "tmpfs", false},
        {m + "/data", "/dev/sda", false},
    };
    QCOMPARE(tovek::ImportSourceRoots(m + "/home", volumes, sys.path(),
                                      {m + "/run/user/tovek/NORVALEDATA"}),
             QStringList({m + "/home", m + "/data", m + "/ro"}));
  }

 private:
  // Held by pointer so that cleanup can end the sandbox at a set time and a test can swap it for
  // another language.
  std::unique_ptr<LanguageSandbox> language_;
};

TOVEK_GUI_TEST_MAIN(ImportDialogsTest)
#include "import_dialogs_test.moc"
