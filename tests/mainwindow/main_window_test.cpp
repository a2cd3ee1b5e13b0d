// The main window on a real store (an image in a temporary folder) with a
// fake disk library: the views, navigation, the single-file export's
// cancel paths, new folder, the write-command policy and the end duties.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/EntryCommands.h"
#include "transfers/OperationListDialog.h"
#include "transfers/PathList.h"
#include "cli/Commands.h"
#include "cli/mount/StoreFs.h"
#include "device/LinuxDiskLibrary.h"
#include "store/ImportRoom.h"
#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "widgets/Job.h"
#include "widgets/ProgramResources.h"
#include "widgets/FolderNameDialog.h"
#include "widgets/SizeText.h"
#include "mainwindow/ExportCommands.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/StoreModel.h"
#include "platform/TestEnv.h"
#include "widgets/HyperLink.h"
#include "widgets/LanguageResources.h"
#include "widgets/IconButton.h"
#include "store/StoreFormat.h"
#include "transfers/SaveToDialog.h"
#include "widgets/TextIds.h"

namespace cmd = tovek::cmd;
using tovek::kRootIndex;
using tovek::MainWindow;
using tovek::SelectedDisk;
using tovek::SetTrayAvailableForTesting;

namespace {

// Answers modal dialogs of one class as they come up, one action each:
// a text to type and accept, or (null) reject.
class ModalDriver : public QObject {
 public:
  using Action = std::function<void(QDialog*)>;
  // Starting a modal dialog blocks the test in a nested event loop, so the answer has to come from
  // a timer that runs inside that loop. Construct the driver before the call that opens the
  // dialog. The name must be the full one the meta object reports, such as "tovek::SaveToDialog".
  ModalDriver(const char* class_name, QList<Action> actions)
      : class_name_(class_name), actions_(std::move(actions)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // A tick does nothing while no modal window is up, while the one on top is of another class,
      // or once the actions are used up. A dialog beyond the last action stays open and holds up
      // the test, so give one action for each dialog expected.
      if (modal == nullptr || !modal->isVisible() ||
          QLatin1String(modal->metaObject()->className()) != class_name_ || actions_.isEmpty()) {
        return;
      }
      // The action is taken off the list as it runs, so the next dialog of the class meets the
      // next action. The cast relies on the class name just compared.
      ++handled;
      actions_.takeFirst()(static_cast<QDialog*>(modal));
    });
    timer_.start(5);
  }
  // Only for a driver of "tovek::FolderNameDialog", because the cast is not checked. The text goes
  // in before accept(), so the code behind the dialog reads the typed name.
  static Action Name(const QString& name) {
    return [name](QDialog* d) {
      static_cast<tovek::FolderNameDialog*>(d)->NameEdit()->setText(name);
      d->accept();
    };
  }
  // QDialog::reject() is virtual, so a dialog that asks before it gives up, as the save-to dialog
  // does, asks here too. The test then needs an answer ready for that question.
  static Action Reject() {
    return [](QDialog* d) { d->reject(); };
  }
  // Accepts the dialog as it came up, with whatever it offers by default.
  static Action Accept() {
    return [](QDialog* d) { d->accept(); };
  }
  // How many dialogs were answered. Tests compare it to prove that a dialog came up as often as
  // expected, or, with 0, that it did not come up.
  int handled = 0;

 private:
  // Refers to the caller's characters without copying them, so pass a string literal or something
  // else that outlives the driver.
  QLatin1String class_name_;
  // Used from the front, one per dialog, so the order here is the order in which the dialogs
  // appear.
  QList<Action> actions_;
  QTimer timer_;
};

// The command numbers of a menu's shown items.
QList<int> VisibleCommands(const QMenu* menu) {
  // Keeps the menu's own order, so tests can compare the whole list at once. An item whose data
  // was not set would show up as 0.
  QList<int> ids;
  for (QAction* action : menu->actions()) {
    if (action->isVisible() && !action->isSeparator()) ids << action->data().toInt();
  }
  return ids;
}

// The key a menu text underlines ("E&xit": 'x'); none without one.
QChar Mnemonic(const QString& text) {
  // The bound leaves room for the character after '&', so a '&' at the very end marks nothing. In
  // "E&xit" the '&' is at 1 and the result is 'x'; in "A&&B&c" the pair at 1 and 2 is skipped and
  // the result is 'c'.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toLower();
    ++i;  // "&&" is a plain ampersand
  }
  // A null QChar differs from any typed key, which lets MnemonicClashes() tell a missing mnemonic
  // from a used one.
  return QChar();
}

// The texts of a menu's visible items whose mnemonic is missing or taken
// by an earlier item, each with the menu's title.
QStringList MnemonicClashes(const QString& title, const QList<QAction*>& actions) {
  // The first item to use a key keeps it and later ones are reported. With "&Export", "E&xit" and
  // "&Edit" the keys are e, x and e, so only "&Edit" is returned. An empty result means that the
  // menu has no clash.
  QStringList clashes;
  QSet<QChar> taken;
  for (const QAction* action : actions) {
    // Hidden items cannot be reached by a key, so they neither clash nor take a key from a visible
    // item.
    if (!action->isVisible() || action->isSeparator()) continue;
    const QChar key = Mnemonic(action->text());
    if (key.isNull() || taken.contains(key)) clashes << title + " > " + action->text();
    taken << key;
  }
  return clashes;
}

// Shown and active, so the window's keys reach their actions.
void ShowActive(QWidget* window) {
  // Shortcuts and focus checks need an active window, and activation arrives through the event
  // loop, hence the wait. A failed QVERIFY records the failure but returns only from this helper,
  // not from the test that called it.
  window->show();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
}

// Adds the list's row to its selection (as a Ctrl click would); the row.
QModelIndex AddToSelection(MainWindow* dlg, int row) {
  // The row counts within the folder the list shows, because the lookup starts from the list's
  // root index. The Select flag adds to what is selected already, so calls for rows 0, 1 and 2
  // leave three entries selected; the current index is not moved.
  const QModelIndex index = dlg->List()->model()->index(row, 0, dlg->List()->rootIndex());
  dlg->List()->selectionModel()->select(index, QItemSelectionModel::Select);
  return index;
}

// Calls the window's handler directly, with no mouse events, so the handler finds the entry
// through the list's own state. If the name is not listed, the check returns before the handler
// runs.
void DoubleClickListItem(MainWindow* dlg, const QString& name) {
  QVERIFY2(SelectListRow(dlg, name), qPrintable("no list item " + name));
  dlg->OnListDoubleClick();
}

// Stands for the desktop's notification area while it lives.
struct TrayAvailable {
  // Forces the answer to 1 or 0, and the destructor puts back -1, which is neither. Tests declare
  // this before their Fixture: the window then starts under the forced answer and is destroyed
  // while it still holds.
  explicit TrayAvailable(bool available) { SetTrayAvailableForTesting(available ? 1 : 0); }
  ~TrayAvailable() { SetTrayAvailableForTesting(-1); }
};

// A non-zero result is how the library refuses to open its activity log. The window's Initialise()
// answers it with -1.
class RefusingLog : public FakeDiskLibrary {
 public:
  int NvInitInSideLog(char16_t) override { return 1; }
};

// A library whose activity log keeps its lines and, once closed, takes
// none (as the disk library does).
class RecordingLogLibrary : public FakeDiskLibrary {
 public:
  // Opening the log clears the closed flag, so lines are taken from here until
  // CloseInsideFileLog().
  int NvInitInSideLog(char16_t) override {
    closed = false;
    return 0;
  }
  // Returns 1 once closed and keeps nothing, so a line written after the end duties would be
  // missing from the record instead of slipping in unnoticed.
  int AddInsideFileLog(const std::u16string& name, int, const std::u16string&) override {
    if (closed) return 1;
    lines.push_back(name);
    return 0;
  }
  int CloseInsideFileLog() override {
    closed = true;
    return 0;
  }
  // The names handed to AddInsideFileLog() in call order; its other arguments are not kept.
  std::vector<std::u16string> lines;
  // True before the log is opened and again after it is closed. A test reads it to learn whether
  // the end duties have reached the log yet.
  bool closed = true;
};

// Everything one main window needs, in English.
struct Fixture {
  // An env passed in has to outlive the fixture, so tests declare their TestEnv first. Without one
  // the store is made with a null environment.
  explicit Fixture(tovek::TestEnv* env = nullptr) : store(env) {}
  // Declared first, so the language choice is in place before a window is built and stays until
  // the window is gone.
  LanguageSandbox language{"english"};
  TestStore store;
  FakeDiskLibrary disks;
  MessageLog messages;
  // Declared last and so destroyed first, while the store and the fixture's disks, whose addresses
  // the window was given, still exist.
  std::unique_ptr<MainWindow> dlg;

  // Builds the window but does not initialise it: a test fills the store first, then calls Open()
  // and Initialise(), and checks for 1. A null library means the fixture's own fake disks. A
  // second call would replace the window and end the first one.
  MainWindow* Open(tovek::DiskLibrary* library = nullptr) {
    dlg = std::make_unique<MainWindow>(&store.Engine(), library ? library : &disks,
                                       SelectedDisk{store.Image(), "H:"}, nullptr,
                                       store.MirrorBase());
    return dlg.get();
  }
  // Looks the text up at the time of the call, so after a language switch the same id gives the
  // new language's text.
  QString Text(int id) { return LanguageText(id); }
};

}  // namespace

// Qt Test runs the private slots one by one, and a slot named X_data() supplies the rows for X().
// Each test builds its own store and window, so no test relies on what another one left behind.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void ListShowsFoldersReversedThenFiles() {
    Fixture f;
    QVERIFY(f.store.Ok());
    // Entries are made out of name order on purpose, so that an unsorted view would fail the
    // comparisons below.
    QVERIFY(f.store.File(kRootIndex, "b", "bb"));
    QVERIFY(f.store.Folder(kRootIndex, "Y") > 0);
    QVERIFY(f.store.File(kRootIndex, "a", "a"));
    QVERIFY(f.store.Folder(kRootIndex, "X") > 0);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Y and X come in falling name order, then the files a and b in rising order, although b was
    // made first. The tree shows the same two folders in rising order.
    QCOMPARE(ListNames(dlg), QStringList({"Y", "X", "a", "b"}));
    QCOMPARE(TreeChildNames(TreeRoot(dlg)), QStringList({"X", "Y"}));
    QCOMPARE(TreeRoot(dlg).data().toString(), "H:");
    QCOMPARE(dlg->PaneText(0), "H:");
    QVERIFY(!dlg->BackButton()->isEnabled());
    QVERIFY(f.messages.shown.isEmpty());
  }

  void NavigationRootToAAndBack() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.File(a, "inner.txt", "inner"));
    QVERIFY(f.store.File(kRootIndex, "top.txt", "top"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // From here the Back button gets real mouse clicks, for which the window has to be shown.
    dlg->show();

    DoubleClickListItem(dlg, "A");
    QCOMPARE(DisplayPath(dlg), "H:/A");
    QCOMPARE(dlg->PaneText(0), "H:/A");
    // The browser's current node carries the store's own index, which ties the text of the path to
    // the entry really opened.
    QCOMPARE(dlg->Browser().CurrentNode()->index, a);
    QCOMPARE(ListNames(dlg), QStringList({"inner.txt"}));
    QVERIFY(dlg->BackButton()->isEnabled());
    QCOMPARE(dlg->Tree()->currentIndex().data().toString(), "A");
    QCOMPARE(dlg->Tree()->currentIndex().parent(), TreeRoot(dlg));
    QVERIFY(dlg->Tree()->isExpanded(dlg->Tree()->currentIndex()));
    QCOMPARE(dlg->Tree()->currentIndex(), dlg->Tree()->currentIndex());

    QTest::mouseClick(dlg->BackButton(), Qt::LeftButton);
    QCOMPARE(DisplayPath(dlg), "H:");
    // The tree's highlight moves back with the list.
    QCOMPARE(dlg->Tree()->currentIndex(), TreeRoot(dlg));
    // The mirror has one folder for the disk, named after the image file, here "disk.img". Store
    // folders are real folders below it, so LocalFolder() at the root is the base plus that name.
    QCOMPARE(LocalFolder(dlg), f.store.MirrorBase() + "/disk.img");
    QCOMPARE(dlg->Browser().CurrentNode(), dlg->Browser().RootNode());
    QCOMPARE(ListNames(dlg), QStringList({"A", "top.txt"}));
    QVERIFY(!dlg->BackButton()->isEnabled());
    QCOMPARE(dlg->Tree()->currentIndex(), TreeRoot(dlg));
    QVERIFY(f.messages.shown.isEmpty());
  }

  void TreeDoubleClickOpensCUnderAB() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    const int b = f.store.Folder(a, "B");
    const int c = f.store.Folder(b, "C");
    QVERIFY(f.store.File(c, "deep.txt", "deep"));
    QVERIFY(f.store.File(kRootIndex, "top.txt", "top"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // Persistent, because the same index is compared after navigation, which may change the model
    // in between.
    const QPersistentModelIndex item_c =
        TreeChild(TreeChild(TreeChild(TreeRoot(dlg), "A"), "B"), "C");
    QVERIFY(item_c.isValid());
    QCOMPARE(TreePath(item_c), QStringList({"A", "B", "C"}));

    // An item below a collapsed parent has no rectangle to click on. The pending events are
    // handled before its place is read, so that the layout is up to date.
    dlg->Tree()->expandAll();
    QApplication::processEvents();
    const QRect rect = dlg->Tree()->visualRect(item_c);
    QVERIFY(rect.isValid());
    // A real double click: press, release, then the double-click press.
    QTest::mouseClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(DisplayPath(dlg), "H:/A/B/C");
    QCOMPARE(dlg->Browser().CurrentNode()->index, c);
    QCOMPARE(ListNames(dlg), QStringList({"deep.txt"}));
    QCOMPARE(dlg->Tree()->currentIndex(), QModelIndex(item_c));
    QVERIFY(dlg->BackButton()->isEnabled());

    // Back climbs the tree item, its highlight and the location together.
    dlg->OnBack();
    QCOMPARE(DisplayPath(dlg), "H:/A/B");
    // Taken from the tree after the step back, so it stands for B's row through the clicks that
    // follow.
    const QPersistentModelIndex item_b = dlg->Tree()->currentIndex();
    QCOMPARE(item_b.data().toString(), "B");
    QCOMPARE(dlg->Tree()->currentIndex(), QModelIndex(item_b));
    QVERIFY(dlg->BackButton()->isEnabled());

    // A double click on an expanded folder opens it and leaves it open.
    dlg->OnTreeDoubleClick(TreeRoot(dlg));
    // Opening the root leaves B expanded. Its row is still on screen, so the rectangle read next
    // is valid.
    QVERIFY(dlg->Tree()->isExpanded(item_b));
    const QRect rect_b = dlg->Tree()->visualRect(item_b);
    QTest::mouseClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, rect_b.center());
    QTest::mouseDClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, rect_b.center());
    QCOMPARE(DisplayPath(dlg), "H:/A/B");
    // By default a QTreeView folds an expanded item on a double click. This check guards the
    // window's different behaviour.
    QVERIFY(dlg->Tree()->isExpanded(item_b));

    dlg->OnTreeDoubleClick(TreeRoot(dlg));
    QCOMPARE(DisplayPath(dlg), "H:");
    QCOMPARE(ListNames(dlg), QStringList({"A", "top.txt"}));
    QVERIFY(!dlg->BackButton()->isEnabled());
    QVERIFY(f.messages.shown.isEmpty());
  }

  void TreeFolderWithoutNodeWarnsAndChangesNothing() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.Folder(kRootIndex, "A") > 0);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Made behind the store's back: in the mirror (and so in the tree once
    // listed again), not in the node tree.
    QVERIFY(QDir(LocalFolder(dlg)).mkdir("Stray"));
    dlg->OnRefresh();
    const QModelIndex stray = TreeChild(TreeRoot(dlg), "Stray");
    QVERIFY(stray.isValid());
    // The index itself is valid, since the folder exists in the mirror. What fails is the step
    // from the tree item to a store node, and that has to happen before the location or the
    // highlight moves.
    dlg->OnTreeDoubleClick(stray);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextFolderWithoutNode)}));
    QCOMPARE(DisplayPath(dlg), "H:");
    QCOMPARE(dlg->Tree()->currentIndex(), TreeRoot(dlg));
  }

  // The tree and the list show one model, so the folder the list opens is
  // always a row of the tree, and the tree's current row follows the list.
  void ListDoubleClickMovesTheTreeAlong() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.Folder(a, "Sub") > 0);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    DoubleClickListItem(dlg, "A");
    QModelIndex item = dlg->Tree()->currentIndex();
    QCOMPARE(item.data().toString(), "A");
    QCOMPARE(item.parent(), TreeRoot(dlg));
    // Opening a folder from the list also unfolds it in the tree, which is why its subfolder can
    // be read from there next.
    QVERIFY(dlg->Tree()->isExpanded(item));
    QCOMPARE(TreeChildNames(item), QStringList({"Sub"}));
    dlg->OnBack();
    QCOMPARE(dlg->Tree()->currentIndex(), TreeRoot(dlg));
  }

  void ListEntryWithoutNodeWarns() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Made behind the store's back: in the mirror, not in the node tree.
    QVERIFY(QDir(LocalFolder(dlg)).mkdir("Ghost"));
    dlg->OnRefresh();
    QCOMPARE(ListNames(dlg), QStringList({"Ghost"}));
    // The list shows what the mirror holds, so the entry is visible, but the lookup of its node
    // fails. The window says so and stays where it is.
    DoubleClickListItem(dlg, "Ghost");
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextEntryWithoutNode)}));
    QCOMPARE(DisplayPath(dlg), "H:");
  }

  void FileDoubleClickCancelCopiesNothing_data() {
    QTest::addColumn<bool>("cancel_question");
    QTest::newRow("cancel at the question") << true;
    QTest::newRow("cancel in the save-to dialog") << false;
  }
  void FileDoubleClickCancelCopiesNothing() {
    QFETCH(bool, cancel_question);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "contents"));
    // Points HOME at an empty folder of its own, so the test can see whether the export wrote
    // there and the user's real home stays out of it.
    ScopedEnvDir home("HOME");
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // The question first; then (OK there) the save-to dialog is cancelled
    // and its own question answered with OK.
    f.messages.answers = cancel_question ? QList<int>{QMessageBox::Cancel}
                                         : QList<int>{QMessageBox::Ok, QMessageBox::Ok};
    // In the first row this driver is not needed: the question is cancelled and the dialog does
    // not open, which the count of 0 below confirms.
    ModalDriver driver("tovek::SaveToDialog", {ModalDriver::Reject()});
    DoubleClickListItem(dlg, "report.doc");

    QCOMPARE(driver.handled, cancel_question ? 0 : 1);
    QStringList expected{f.Text(tovek::kTextExportOneQuestion)};
    if (!cancel_question) expected << f.Text(tovek::kTextSaveToCancelQuestion);
    QCOMPARE(f.messages.Texts(), expected);
    // The folder the dialog would have offered is still empty, so neither way of cancelling left a
    // file or a partial copy.
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(dlg->isVisible());
  }

  void FileDoubleClickExportsIntoTheChosenFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "the report's bytes"));
    ScopedEnvDir home("HOME");
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // The save-to dialog is accepted as it opens, and the file then lands in HOME, so HOME is the
    // folder it offers first. No answers are set for the message log, and the export question
    // passes as if OK had been pressed.
    ModalDriver driver("tovek::SaveToDialog", {ModalDriver::Accept()});
    DoubleClickListItem(dlg, "report.doc");

    QFile out(home.path() + "/report.doc");
    QVERIFY(out.open(QIODevice::ReadOnly));
    // Compares the content and not just the presence of the file, so a truncated or empty export
    // would fail.
    QCOMPARE(out.readAll(), QByteArray("the report's bytes"));
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextExportOneQuestion),
                                              f.Text(tovek::kTextExportFinished)}));
    // The wait window of the export is gone before the final message.
    QCOMPARE(f.messages.over_wait_window, QList<bool>({false, false}));
    QVERIFY(dlg->isVisible());
  }

  void AFailedExportIsNotCalledASuccess() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "bytes"));
    ScopedEnvDir home("HOME");
    // A folder already holds the name: the file cannot be written there.
    QVERIFY(QDir(home.path()).mkdir("report.doc"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    ModalDriver driver("tovek::SaveToDialog", {ModalDriver::Accept()});
    DoubleClickListItem(dlg, "report.doc");
    // The question and the failure, two in all; a success message in addition would make it three.
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messages.shown[0].text, f.Text(tovek::kTextExportOneQuestion));
    const QString failure = f.messages.shown[1].text;
    // The message carries a detail in place of %1, so only the text in front of that mark is
    // compared. section() with 0, 0 returns that first part.
    QVERIFY2(failure.startsWith(
                 f.Text(tovek::kTextSingleExportFailed).section(QStringLiteral("%1"), 0, 0)),
             qPrintable(failure));
    QCOMPARE(f.messages.shown[1].icon, QMessageBox::Critical);
    QVERIFY(!f.messages.Texts().contains(f.Text(tovek::kTextExportFinished)));
    // The folder that was in the way is still a folder: the export did not replace it.
    QVERIFY(QFileInfo(home.path() + "/report.doc").isDir());
  }

  void NewFolderRefusesAnExistingPlaceholderName() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "x"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    QString offered_again;
    // Two actions for two appearances of the dialog. The first enters the taken name; the second
    // reads what the dialog offers and gives up, since an unanswered dialog would hold up the
    // test.
    ModalDriver driver("tovek::FolderNameDialog",
                       {ModalDriver::Name("report.doc"), [&offered_again](QDialog* d) {
                          offered_again =
                              static_cast<tovek::FolderNameDialog*>(d)->NameEdit()->text();
                          d->reject();
                        }});
    dlg->Commands()->NewFolder();
    QCOMPARE(driver.handled, 2);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextNameTaken)}));
    // The refused name is offered again to be corrected.
    QCOMPARE(offered_again, "report.doc");
    // The store would accept a second entry of the same name, so the refusal has to come from the
    // window. The store still has one child.
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex), QStringList({"report.doc"}));
    QCOMPARE(ListNames(dlg), QStringList({"report.doc"}));
  }

  void NewFolderComesFirstInListAndLastInTree() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.Folder(a, "Older") > 0);
    QVERIFY(f.store.File(a, "note.txt", "n"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    DoubleClickListItem(dlg, "A");
    // Folds the folder again, because opening it had unfolded it. Without this the later check
    // that it is expanded would prove nothing about NewFolder.
    dlg->Tree()->collapse(dlg->Tree()->currentIndex());

    ModalDriver driver("tovek::FolderNameDialog", {ModalDriver::Name("Fresh")});
    dlg->OnCommand(cmd::kNewFolder);
    QCOMPARE(driver.handled, 1);
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(ListNames(dlg), QStringList({"Fresh", "Older", "note.txt"}));
    // The new folder is placed and not sorted in: by name Fresh would stand before Older in the
    // tree, yet it comes last there and first in the list.
    QCOMPARE(TreeChildNames(dlg->Tree()->currentIndex()), QStringList({"Older", "Fresh"}));
    QVERIFY(dlg->Tree()->isExpanded(dlg->Tree()->currentIndex()));
    const QString path = LocalFolder(dlg) + "/Fresh";
    QVERIFY(QFileInfo(path).isDir());
    tovek::EntryNode* node = dlg->Browser().ChildNode("Fresh");
    QVERIFY(node != nullptr);
    // The node keeps the mirror path of the folder it stands for, and the two must agree, or the
    // folder could not be opened from the list.
    QCOMPARE(QString::fromStdString(node->path), path);
    // The store keeps its own order, with the new entry at the end and files and folders mixed. It
    // matches neither view.
    QCOMPARE(TestStore::Children(f.store.Engine(), a), QStringList({"Older", "note.txt", "Fresh"}));

    // The new folder opens like any other.
    DoubleClickListItem(dlg, "Fresh");
    QCOMPARE(DisplayPath(dlg), "H:/A/Fresh");
    QCOMPARE(dlg->Browser().CurrentNode(), node);

    // The end saves the store and removes the mirror.
    dlg->done(QDialog::Accepted);
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
    tovek::StoreEngine reopened;
    // A second engine reads the image file afresh, so it sees only what was really saved, not what
    // the first engine holds in memory.
    QVERIFY(reopened.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0).ok());
    const int again = TestStore::Child(reopened, kRootIndex, "A");
    QVERIFY(again > 0);
    QCOMPARE(TestStore::Children(reopened, again), QStringList({"Older", "note.txt", "Fresh"}));
  }

  void NewFolderRefusedByTheStoreLeavesNoMirrorFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // One character over the limit: the message checked below speaks of 99.
    const QString too_long(100, QLatin1Char('L'));
    ModalDriver driver("tovek::FolderNameDialog",
                       {ModalDriver::Name(too_long), ModalDriver::Reject()});
    dlg->Commands()->NewFolder();
    // The refused name brings the dialog back, as a taken name does, and the second action leaves
    // it.
    QCOMPARE(driver.handled, 2);
    // Said in the window's language and in a user's words.
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextNameTooLong)}));
    QVERIFY(f.Text(tovek::kTextNameTooLong).contains("99"));
    // Whatever the order in which the store and the mirror are changed, a refusal by the store
    // must leave no folder on disk, or the next refresh would list an entry without a node.
    QVERIFY(!QFileInfo::exists(LocalFolder(dlg) + '/' + too_long));
    QVERIFY(ListNames(dlg).isEmpty());
    QCOMPARE(dlg->Tree()->model()->rowCount(TreeRoot(dlg)), 0);
    QVERIFY(TestStore::Children(f.store.Engine(), kRootIndex).isEmpty());
  }

  void WriteCommandsFollowTheDevice_data() {
    QTest::addColumn<bool>("read_only");
    QTest::newRow("read-only image") << true;
    QTest::newRow("writable image") << false;
  }
  void WriteCommandsFollowTheDevice() {
    QFETCH(bool, read_only);
    tovek::TestEnv env;
    Fixture f(&env);
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.Folder(kRootIndex, "A") > 0);
    // Set for this image's path and before Initialise(), so the window meets the disk in this
    // state when it decides which commands to offer.
    env.SetReadOnly(f.store.Image().toStdString(), read_only);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QCOMPARE(dlg->StoreWritable(), !read_only);
    // Browsing only is said in the title.
    QCOMPARE(dlg->windowTitle(),
             read_only
                 ? f.Text(tovek::kTextBrowseOnlyTitle).arg(f.Text(tovek::kTextMainWindowCaption))
                 : f.Text(tovek::kTextMainWindowCaption));
    // The commands that change the store are hidden on a read-only disk, while Export and Back
    // below stay visible in both rows.
    QCOMPARE(dlg->ImportButton()->isVisible(), !read_only);
    QCOMPARE(dlg->NewFolderButton()->isVisible(), !read_only);
    QCOMPARE(dlg->DeleteButton()->isVisible(), !read_only);
    // The Save button stays hidden whether or not the disk can be written.
    QVERIFY(!dlg->SaveButton()->isVisible());
    QVERIFY(dlg->ExportButton()->isVisible());
    QVERIFY(dlg->BackButton()->isVisible());
    QCOMPARE(ListNames(dlg), QStringList({"A"}));  // browsing works either way
    dlg->done(QDialog::Accepted);
    // A read-only disk is not saved to (that could only fail).
    QVERIFY(f.messages.shown.isEmpty());
  }

  void ClosedStoreOpensEmptyWithoutWriteCommands() {
    Fixture f;
    tovek::StoreEngine closed;
    // The image does not exist, so the engine stays closed. The test then hands this closed engine
    // to the window.
    QVERIFY(!closed.OpenStore(u"H:", (f.store.Path() + "/missing.img").toStdString(), 0, 0).ok());
    MainWindow dlg(&closed, &f.disks, SelectedDisk{f.store.Path() + "/missing.img", "H:"}, nullptr,
                   f.store.MirrorBase());
    // Initialise() still returns 1: a closed store is no reason to end the window, it just has
    // nothing to list and nothing to write to.
    QCOMPARE(dlg.Initialise(), 1);
    dlg.show();
    QVERIFY(ListNames(&dlg).isEmpty());
    QCOMPARE(dlg.PaneText(0), "H:");
    QVERIFY(!dlg.NewFolderButton()->isVisible());
    QVERIFY(!dlg.ImportButton()->isVisible());
    // The disk's mirror folder is made even though there is no store to fill it, again under the
    // image's file name.
    QVERIFY(QFileInfo(f.store.MirrorBase() + "/missing.img").isDir());
    dlg.done(QDialog::Rejected);
    QVERIFY(f.messages.shown.isEmpty());
  }

  void StatusBarShowsEntryAndFreeSpace() {
    Fixture f;
    QVERIFY(f.store.Ok());
    // 1536 bytes are 1.5 times 1024, hence the "1.5 KiB" expected in the size pane below.
    QVERIFY(f.store.File(kRootIndex, "data.bin", QByteArray(1536, 'd')));
    QVERIFY(f.store.Folder(kRootIndex, "Empty") > 0);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextNoSelection));
    QCOMPARE(dlg->PaneText(3), f.Text(tovek::kTextFreeSpaceLabel));
    // Free: the whole blocks left, the file holding one.
    const double capacity = static_cast<double>(f.store.Engine().Capacity());
    // The 1536 bytes still use up a whole block, and the empty folder uses none, so free space is
    // the capacity less one block.
    QCOMPARE(dlg->PaneText(4), tovek::FormatSize(capacity - tovek::kBlockSize));

    const QModelIndex row = ListRow(dlg, "data.bin");
    QVERIFY(row.isValid());
    QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, {},
                      dlg->List()->visualRect(row).center());
    QCOMPARE(dlg->PaneText(1), "data.bin");
    QCOMPARE(dlg->PaneText(2), "1.5 KiB");
    // A click on an empty part of the list clears the selection: the
    // folder summary again.
    QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, {},
                      dlg->List()->viewport()->rect().bottomRight() - QPoint(2, 2));
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextNoSelection));
    QCOMPARE(dlg->PaneText(2), QString());  // said once, not in the size pane too
  }

  // The status bar's free bytes are the room df, the mount's statfs and the
  // import's room check count: the blocks of a removed file count only once
  // a save has recorded the removal.
  void StatusBarFreeSpaceAgreesWithDfStatfsAndTheRoomCheck() {
    Fixture f;
    QVERIFY(f.store.Ok());
    tovek::StoreEngine& engine = f.store.Engine();
    // One byte more than five blocks makes a sixth necessary. With b.bin's two that gives the 8
    // blocks of the first case.
    QVERIFY(f.store.File(kRootIndex, "a.bin", QByteArray(5 * tovek::kBlockSize + 1, 'a')));
    QVERIFY(f.store.File(kRootIndex, "b.bin", QByteArray(40000, 'b')));  // 2 blocks
    // The starting state is saved, so that the deletion below is the one change still waiting for
    // a save.
    QVERIFY(engine.SaveStore().ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Deletes through the engine and not through the window's command, because the command saves
    // at once and the state between the deletion and the save would be gone.
    QVERIFY(engine.DeleteEntry(TestStore::Child(engine, kRootIndex, "a.bin")).ok());
    tovek::DiskLibraryOptions library_options;
    library_options.config_dir = (f.store.Path() + "/config").toStdString();
    library_options.state_dir = (f.store.Path() + "/state").toStdString();
    // Keeps the real disk library away from the machine's own devices; df needs the library only
    // as an argument here.
    library_options.scan_block_devices = false;
    tovek::LinuxDiskLibrary library(library_options);
    tovek::StoreFsOptions fs_options;
    fs_options.temp_folder = f.store.Path().toStdString();
    tovek::StoreFs fs(engine, fs_options);
    const double capacity = static_cast<double>(engine.Capacity());
    const struct {
      const char* when;
      int blocks_taken;  // a's 6 blocks stay taken until the save
    } cases[] = {{"before the save", 8}, {"after the save", 2}};
    for (const auto& c : cases) {
      // The case with 2 blocks is the one after the save, so the save happens here, on entering
      // it. The order of the two cases therefore matters.
      if (c.blocks_taken == 2) QVERIFY(engine.SaveStore().ok());
      // The engine was changed behind the window, so the status bar has to be told to read the
      // free space again.
      dlg->UpdateStatusBar(nullptr);
      const double shown = dlg->ShowFreeSpace(false);
      // An exact comparison of doubles is fine here, because both sides are whole numbers of bytes
      // far below the point where a double loses whole numbers.
      QVERIFY2(shown == capacity - c.blocks_taken * tovek::kBlockSize, c.when);
      QCOMPARE(dlg->PaneText(4), tovek::FreeSpaceText(shown));
      std::ostringstream out, err;
      tovek::DiskCommands df(engine, library, u'H', out, err, false);
      QCOMPARE(df.Run("df", {}), 0);
      // The line is matched with the newline on both sides, so a longer number that merely starts
      // with the same digits would not pass.
      QVERIFY2(out.str().find("\nfree " + std::to_string(static_cast<int64_t>(shown)) + "\n") !=
                   std::string::npos,
               out.str().c_str());
      struct statvfs st {};
      QCOMPARE(fs.StatFs(&st), 0);
      // statvfs counts in units of f_bsize, so the two are multiplied before the comparison with
      // bytes. The cast comes first, so the product is worked out as a double.
      QCOMPARE(static_cast<double>(st.f_bavail) * st.f_bsize, shown);
      QCOMPARE(static_cast<double>(tovek::FreeRoom(engine).free_blocks) * tovek::kBlockSize, shown);
    }
  }

  // A stored name is outside input: markup in it is shown as it stands,
  // never interpreted (a <font size=60> would blow the pane up).
  void NameWithMarkupIsShownLiterally() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const QString name = "<font size=60>x";
    QVERIFY(f.store.File(kRootIndex, name, QByteArray(10, 'm')));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    const QModelIndex row = ListRow(dlg, name);
    QVERIFY(row.isValid());
    QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, {},
                      dlg->List()->visualRect(row).center());
    QCOMPARE(dlg->PaneText(1), name);
    auto* pane = dlg->Client()->findChild<QLabel*>("pane1");
    QVERIFY(pane != nullptr);
    // QLabel guesses the format by default and would treat a name with tags as rich text. The
    // plain format switches that guess off.
    QCOMPARE(pane->textFormat(), Qt::PlainText);
    QLabel plain;
    plain.setFont(pane->font());
    plain.setFrameStyle(pane->frameStyle());
    plain.setText("x");
    // The second label has the same font and frame and a single harmless letter. If the tag were
    // followed, the pane would ask for more height than that.
    QCOMPARE(pane->sizeHint().height(), plain.sizeHint().height());
  }

  void RefusedActivityLogEndsTheWindow() {
    Fixture f;
    QVERIFY(f.store.Ok());
    RefusingLog refusing;
    MainWindow* dlg = f.Open(&refusing);
    // -1 tells the caller that the window has ended by itself during the start, after the message.
    // No separate call to done() is needed.
    QCOMPARE(dlg->Initialise(), -1);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextActivityLogFailed)}));
    QCOMPARE(f.messages.shown.front().icon, QMessageBox::Critical);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    // Ending during the start cleans up as well: the mirror folder is gone.
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
  }

  void EnterOnAButtonIsSwallowedAndEscapeCloses() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "a"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // In a QDialog, Enter normally presses a default button, which could close the window or start
    // a command. Both Enter keys are tried, since Qt tells the keypad's from the main one.
    QTest::keyClick(dlg->BackButton(), Qt::Key_Enter);
    QTest::keyClick(dlg->BackButton(), Qt::Key_Return);
    QVERIFY(dlg->isVisible());
    QVERIFY(f.messages.shown.isEmpty());
    QTest::keyClick(dlg->List(), Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    // Escape goes through the same end duties as the other ways of closing, so the mirror is
    // removed here too.
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
  }

  // The usual file-manager keys, pressed in the list.
  void NavigationKeys_data() {
    QTest::addColumn<QString>("start");   // folder opened first, or empty
    QTest::addColumn<QString>("select");  // list entry selected before the key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("display");
    // The expected messages are given as text ids written as strings and are looked up in the test
    // itself, where the fixture has set the language.
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("Enter opens a folder")
        << ""
        << "A" << int(Qt::Key_Return) << 0 << "H:/A" << QStringList();
    QTest::newRow("keypad Enter too") << ""
                                      << "A" << int(Qt::Key_Enter) << 0 << "H:/A" << QStringList();
    QTest::newRow("Enter on a file asks to export it")
        << ""
        << "top.txt" << int(Qt::Key_Return) << 0
        << "H:" << QStringList({QString::number(tovek::kTextExportOneQuestion)});
    QTest::newRow("Backspace goes back")
        << "A"
        << "" << int(Qt::Key_Backspace) << 0 << "H:" << QStringList();
    QTest::newRow("Alt+Up goes back")
        << "A"
        << "" << int(Qt::Key_Up) << int(Qt::AltModifier) << "H:" << QStringList();
    QTest::newRow("Backspace at the root does nothing")
        << ""
        << "" << int(Qt::Key_Backspace) << 0 << "H:" << QStringList();
  }
  void NavigationKeys() {
    QFETCH(QString, start);
    QFETCH(QString, select);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, display);
    QFETCH(QStringList, questions);
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.File(a, "inner.txt", "i"));
    QVERIFY(f.store.File(kRootIndex, "top.txt", "t"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    if (!start.isEmpty()) DoubleClickListItem(dlg, start);
    // Opening the start folder may leave something selected. Clearing it makes the row's own
    // "select" column the only selection the key can act on.
    dlg->List()->clearSelection();
    if (!select.isEmpty()) {
      const QModelIndex row = ListRow(dlg, select);
      QVERIFY(row.isValid());
      dlg->List()->setCurrentIndex(row);
    }
    dlg->List()->setFocus();
    // Only the row that presses Enter on a file uses this answer. It stops the export at its
    // question, so no save-to dialog opens that nobody would answer.
    f.messages.answers = {QMessageBox::Cancel};
    QTest::keyClick(dlg->List(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(DisplayPath(dlg), display);
    QStringList expected;
    for (const QString& id : questions) expected << f.Text(id.toInt());
    QCOMPARE(f.messages.Texts(), expected);
    // Back is enabled exactly when the path shown is below the root, so this one check covers the
    // rows that move and those that do not.
    QCOMPARE(dlg->BackButton()->isEnabled(), display != "H:");
  }

  void F5RefreshesAndCtrlShiftNMakesAFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // Made directly in the mirror, so it can show up only after F5 has read the folder again.
    QVERIFY(QDir(LocalFolder(dlg)).mkdir("Outside"));
    QTest::keyClick(dlg->List(), Qt::Key_F5);
    QCOMPARE(ListNames(dlg), QStringList({"Outside"}));
    ModalDriver driver("tovek::FolderNameDialog", {ModalDriver::Name("Made by key")});
    // Pressed in the tree while F5 went to the list, so the two keys are shown to work from either
    // view.
    QTest::keyClick(dlg->Tree(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(driver.handled, 1);
    QVERIFY(ListNames(dlg).contains("Made by key"));
    // "Outside" is missing here because refreshing reads the mirror and does not add what it finds
    // to the store.
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex), QStringList({"Made by key"}));
  }

  void CtrlQEndsTheWindowWithItsEndDuties() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    ModalDriver driver("tovek::FolderNameDialog", {ModalDriver::Name("Kept")});
    dlg->Commands()->NewFolder();
    // The name dialog had the activation while it was open, so the window is made active again
    // before the next shortcut.
    ShowActive(dlg);
    QTest::keyClick(dlg->List(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!dlg->isVisible());
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
    tovek::StoreEngine reopened;
    QVERIFY(reopened.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0).ok());
    QCOMPARE(TestStore::Children(reopened, kRootIndex), QStringList({"Kept"}));
  }

  void WriteKeysDoNothingOnAReadOnlyDisk() {
    tovek::TestEnv env;
    Fixture f(&env);
    QVERIFY(f.store.Ok());
    env.SetReadOnly(f.store.Image().toStdString(), true);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // Here only in case the dialog opens after all: it would then be closed and counted, and the
    // test would fail instead of waiting for good.
    ModalDriver driver("tovek::FolderNameDialog", {ModalDriver::Reject()});
    QTest::keyClick(dlg->List(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // The driver looks every 5 ms, so 30 ms give it several chances to see a dialog that should
    // not be there.
    QTest::qWait(30);
    QCOMPARE(driver.handled, 0);
  }

  void SizeChangeStretchesTheViews() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    dlg->resize(1100, 800);
    // The new size reaches the inner widgets through the event loop, so it is waited for before
    // the geometry is read.
    QTRY_COMPARE(dlg->Client()->width(), 1100);
    const int w = dlg->Client()->width(), h = dlg->Client()->height();
    // The views lie inside the splitter and their own positions are relative to it. mapTo() turns
    // them into positions in the client area, where they can be compared with its edges.
    const QRect list(dlg->List()->mapTo(dlg->Client(), QPoint(0, 0)), dlg->List()->size());
    const QRect tree(dlg->Tree()->mapTo(dlg->Client(), QPoint(0, 0)), dlg->Tree()->size());
    // Three pixels stay free on the right: with a width of 1100 the list ends at 1097. The 20
    // pixels below both views are the status bar's.
    QCOMPARE(list.x() + list.width(), w - 3);
    QCOMPARE(list.y() + list.height(), h - 20);
    QCOMPARE(tree.y() + tree.height(), h - 20);
    // The tree keeps its width while the list takes the extra room of the larger window.
    QCOMPARE(tree.width(), 214);
    const QWidget* status = dlg->Client()->findChild<QWidget*>("statusBar");
    QCOMPARE(status->geometry(), QRect(0, h - 20, w, 20));
    QCOMPARE(dlg->Client()->findChild<QWidget*>("pane0")->width(),
             tovek::StatusPaneWidths(w, 0)[0]);
    // The links keep to the right edge.
    const QRect mail = dlg->MailLink()->geometry(), home = dlg->HomeLink()->geometry();
    // The mail link ends four pixels before the edge, at 1096 for a width of 1100, with the home
    // link wholly to its left.
    QCOMPARE(mail.x() + mail.width(), w - 4);
    QVERIFY(home.right() < mail.left());
  }

  void TheSplitterCanBeDraggedAndKeepsTheTreeWidth() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // Handle 1 lies between the first and the second widget; Qt keeps handle 0 hidden, so there
    // would be nothing to drag.
    QSplitterHandle* handle = dlg->Splitter()->handle(1);
    QVERIFY(handle != nullptr);
    const int before = dlg->Tree()->width();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(120, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(120, 0));
    // The tree must follow the drag pixel for pixel, 120 in all. A minimum or maximum width in the
    // way would show here.
    QTRY_COMPARE(dlg->Tree()->width(), before + 120);
    // A larger window gives the room to the list; the tree stays as dragged.
    dlg->resize(dlg->width() + 200, dlg->height());
    // 930 is the starting width of 730 plus the 200 just added. The tree's width is compared only
    // once the layout has this size.
    QTRY_COMPARE(dlg->Client()->width(), 930);
    QCOMPARE(dlg->Tree()->width(), before + 120);
    const QRect list(dlg->List()->mapTo(dlg->Client(), QPoint(0, 0)), dlg->List()->size());
    QCOMPARE(list.x() + list.width(), dlg->Client()->width() - 3);
  }

  // The status bar in both languages: "No selection" once, a size as
  // whole bytes, and the count of many selected entries whole in its pane.
  void StatusBarTextsInBothLanguages_data() {
    QTest::addColumn<bool>("chinese");
    QTest::newRow("english") << false;
    QTest::newRow("chinese") << true;
  }
  void StatusBarTextsInBothLanguages() {
    QFETCH(bool, chinese);
    Fixture f;
    QVERIFY(f.store.Ok());
    for (int i = 0; i < 12; ++i) {
      // The number is padded to two digits, giving file00.txt to file11.txt. Each holds the eight
      // characters of "8 bytes!", so one entry shows 8 B and all twelve show 12 x 8 = 96 B.
      QVERIFY(
          f.store.File(kRootIndex, QString("file%1.txt").arg(i, 2, 10, QChar('0')), "8 bytes!"));
    }
    tovek::MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Switches the language of a running window, so the panes have to be relabelled and not just
    // built in the right language.
    if (chinese) dlg->OnCommand(cmd::kChinese);
    ShowActive(dlg);
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextNoSelection));
    QCOMPARE(dlg->PaneText(2), QString());
    dlg->List()->setFocus();
    QTest::keyClick(dlg->List(), Qt::Key_Right);
    QCOMPARE(dlg->PaneText(2), "8 B");
    QTest::keyClick(dlg->List(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextSelectedCount).arg(12));
    QCOMPARE(dlg->PaneText(2), "96 B");
    auto* pane = dlg->findChild<QLabel*>("pane1");
    QVERIFY(pane != nullptr);
    // The width of the text in the pane's own font plus the frame on both sides. The room on the
    // other side of the check has the same frame added, so in effect the bare text is measured
    // against the pane's contents.
    const int needed = pane->fontMetrics().horizontalAdvance(pane->text()) + 2 * pane->frameWidth();
    QVERIFY2(needed <= pane->contentsRect().width() + 2 * pane->frameWidth(),
             qPrintable(QString("%1 needs %2 px, the pane has %3")
                            .arg(pane->text())
                            .arg(needed)
                            .arg(pane->width())));
  }

  void StatusBarFollowsKeyboardAndManyEntries() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.bin", QByteArray(1000, 'a')));
    QVERIFY(f.store.File(kRootIndex, "b.bin", QByteArray(2072, 'b')));
    const int docs = f.store.Folder(kRootIndex, "Docs");
    QVERIFY(f.store.File(docs, "c.bin", QByteArray(1024, 'c')));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    QCOMPARE(ListNames(dlg), QStringList({"Docs", "a.bin", "b.bin"}));
    // The arrow keys must go to the list, and it has to hold the focus before the first of them.
    dlg->List()->setFocus();
    // Keys only: the second entry, then the first.
    QTest::keyClick(dlg->List(), Qt::Key_Right);
    QCOMPARE(dlg->PaneText(1), "a.bin");
    // 1000 is below 1024 and so is still shown in whole bytes.
    QCOMPARE(dlg->PaneText(2), "1000 B");
    QTest::keyClick(dlg->List(), Qt::Key_Left);
    QCOMPARE(dlg->PaneText(1), "Docs");
    // A folder shows the size of what it holds: Docs has one file of 1024 bytes.
    QCOMPARE(dlg->PaneText(2), "1.0 KiB");
    // Two entries: their count and total size.
    QTest::keyClick(dlg->List(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextSelectedCount).arg(2));
    // Docs with 1024 and a.bin with 1000 make 2024 bytes, which is 1.98 KiB and is rounded to 2.0.
    QCOMPARE(dlg->PaneText(2), "2.0 KiB");
    // All three, the folder counted with what it holds.
    QTest::keyClick(dlg->List(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextSelectedCount).arg(3));
    // 1024 + 1000 + 2072 = 4096 bytes, exactly 4 KiB.
    QCOMPARE(dlg->PaneText(2), "4.0 KiB");
    dlg->List()->clearSelection();
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextNoSelection));
    QCOMPARE(dlg->PaneText(0), "H:");
  }

  void LanguageSwitchRelabelsAndSwapsTheMenu() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // The number of the English menu bar; the Chinese one is 160. The switch replaces the whole
    // menu and does not just rename its items.
    QCOMPARE(dlg->MenuId(), 167);
    // The Language menu marks the language in use, and only that one.
    QVERIFY(dlg->Actions().Action(cmd::kEnglish)->isChecked());
    QVERIFY(!dlg->Actions().Action(cmd::kChinese)->isChecked());
    dlg->OnCommand(cmd::kChinese);
    // The choice is written to the language file at once, not at the end of the window.
    QCOMPARE(f.language.Contents(), QByteArray("chinese"));
    QCOMPARE(dlg->MenuId(), 160);
    QVERIFY(dlg->Actions().Action(cmd::kChinese)->isChecked());
    QVERIFY(!dlg->Actions().Action(cmd::kEnglish)->isChecked());
    QCOMPARE(dlg->windowTitle(),
             f.Text(tovek::kTextMainWindowCaption));  // Text() now reads Chinese
    QCOMPARE(dlg->BackButton()->text(), f.Text(tovek::kTextBack));
    QVERIFY(dlg->isVisible());
    const QString chinese_title = dlg->windowTitle();
    dlg->OnCommand(cmd::kEnglish);
    QCOMPARE(f.language.Contents(), QByteArray("english"));
    QCOMPARE(dlg->MenuId(), 167);
    QCOMPARE(dlg->windowTitle(), f.Text(tovek::kTextMainWindowCaption));
    // Guards the comparisons above: if both languages gave the same caption, they would pass
    // without a switch.
    QVERIFY(dlg->windowTitle() != chinese_title);
  }

  void WithoutALanguageFileThereIsNoMenuBar() {
    // Does without Fixture, whose language sandbox is English. The parts are set up one by one,
    // still with the window last, so that it goes before the objects it points to.
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.File(kRootIndex, "a.txt", "a"));
    LanguageSandbox no_language(nullptr, /*with_datas=*/false);
    FakeDiskLibrary disks;
    MainWindow dlg(&store.Engine(), &disks, SelectedDisk{store.Image(), "H:"}, nullptr,
                   store.MirrorBase());
    QCOMPARE(dlg.Initialise(), 1);
    dlg.show();
    QCOMPARE(dlg.Language().Type(), 0);
    QCOMPARE(dlg.MenuId(), 0);
    // Type 0 means no language was found, and with it there is no menu number and no menu bar; the
    // window itself still starts and can be used.
    QVERIFY(!dlg.MenuBar()->isVisible());
    // No menu to show: the right click only acts as a click.
    AddToSelection(&dlg, 0);
    emit dlg.List()->customContextMenuRequested(QPoint(1, 1));
    // With a menu the emit would have opened a pop-up. Here the click just fills the status bar,
    // as the next check shows.
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(dlg.PaneText(1), "a.txt");
  }

  void MenusCarryTheirCommandsAndUnbuiltOnesStayDisabled() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    const QList<QAction*> tops = dlg->MenuBar()->actions();
    QCOMPARE(tops.size(), 5);
    // File, Disk, View (file_views_test), Language, Help.
    QCOMPARE(tops[2]->menu()->objectName(), "viewMenu");
    // The file menu: the menu's own items, then Open, Copy and Paste, then
    // Exit.
    QCOMPARE(VisibleCommands(tops[0]->menu()),
             QList<int>({cmd::kRefresh, cmd::kExport, cmd::kBack, cmd::kNewFolder, cmd::kImport,
                         cmd::kDelete, cmd::kRename, cmd::kOpenFile, cmd::kCopy, cmd::kPaste,
                         cmd::kExit}));
    QAction* export_item = dlg->Actions().Action(cmd::kExport);
    // The first item of the Disk menu, taken by position; its command number is checked next, so a
    // reordered menu fails there.
    QAction* whole_export = tops[1]->menu()->actions()[0];
    QCOMPARE(whole_export->data().toInt(), cmd::kWholeExport);
    // Export, the whole-disk export and Import have their handlers from
    // the start (Import on a disk that can be written).
    QVERIFY(export_item->isEnabled());
    QVERIFY(whole_export->isEnabled());
    QVERIFY(dlg->ExportButton()->isEnabled());
    QVERIFY(dlg->ImportButton()->isEnabled());

    int exports = 0;
    // Replaces the handler the window installed itself. Menu item and button both run the command
    // and not code of their own, so one trigger and one click count to 2.
    dlg->SetCommandHandler(cmd::kExport, [&exports] { ++exports; });
    QVERIFY(dlg->ExportButton()->isEnabled());
    QVERIFY(export_item->isEnabled());
    export_item->trigger();
    QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
    QCOMPARE(exports, 2);
    // The import flow plugs in the same way.
    int imports = 0;
    dlg->Actions().SetHandler(cmd::kImport, [&imports] { ++imports; });
    // Setting the handler through Actions() has the same effect on the button as
    // SetCommandHandler() above.
    QVERIFY(dlg->ImportButton()->isEnabled());
    QTest::mouseClick(dlg->ImportButton(), Qt::LeftButton);
    QCOMPARE(imports, 1);
    // Button texts come from the language table, menu texts from the menu.
    QCOMPARE(dlg->ExportButton()->text(), f.Text(tovek::kTextExport));
    // The menu text has a mnemonic and trailing dots of its own, so it is not the same string as
    // the button's.
    QCOMPARE(export_item->text(), QStringLiteral("&Export..."));
  }

  // A folder with files and subfolders goes with everything in it; the
  // free space grows by what they held and the view is back at the root.
  void DeleteAFolderTreeFromInsideAFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    // The three files below A take 2, 3 and 1 blocks for 40000, 70000 and 10 bytes. keep.txt lies
    // beside A and must survive.
    const int top = f.store.Folder(kRootIndex, "Top");
    const int a = f.store.Folder(top, "A");
    QVERIFY(f.store.File(a, "one.bin", QByteArray(40000, '1')));
    const int b = f.store.Folder(a, "B");
    QVERIFY(f.store.File(b, "two.bin", QByteArray(70000, '2')));
    QVERIFY(f.store.File(a, "three.bin", QByteArray(10, '3')));
    QVERIFY(f.store.File(top, "keep.txt", QByteArray(5, 'k')));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    const double free_before = dlg->ShowFreeSpace(false);
    DoubleClickListItem(dlg, "Top");
    QCOMPARE(ListNames(dlg), QStringList({"A", "keep.txt"}));
    // Row 0 is the folder A, because folders are listed before files.
    AddToSelection(dlg, 0);

    // The paths are copied while the dialog exists; after accept() it may be gone.
    QStringList listed;
    ModalDriver driver("tovek::OperationListDialog", {[&listed](QDialog* d) {
                         listed = static_cast<tovek::OperationListDialog*>(d)->List()->Paths();
                         d->accept();
                       }});
    dlg->OnCommand(cmd::kDelete);
    QCOMPARE(driver.handled, 1);
    // Only the chosen folder is listed and not its contents, though they are deleted with it.
    QCOMPARE(listed, QStringList({"H:/Top/A"}));
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messages.shown[0].text, f.Text(tovek::kTextDeleteQuestion));
    // The question's OK button carries the word for deleting in place of a plain OK.
    QCOMPARE(f.messages.shown[0].ok_text, f.Text(tovek::kTextDeleteButton));
    QCOMPARE(f.messages.Texts()[1], f.Text(tovek::kTextEntriesDeleted));
    QCOMPARE(f.messages.shown[1].icon, QMessageBox::Information);
    QCOMPARE(f.messages.over_wait_window, QList<bool>({false, false}));
    // Back at the root, in the store and the views.
    QCOMPARE(DisplayPath(dlg), "H:");
    QCOMPARE(dlg->Tree()->currentIndex(), TreeRoot(dlg));
    QVERIFY(!dlg->BackButton()->isEnabled());
    QCOMPARE(TestStore::Children(f.store.Engine(), top), QStringList({"keep.txt"}));
    // The free space grew by the three files' blocks (2 + 3 + 1, saved at
    // once), and the pane says so.
    const double freed = 6.0 * tovek::kBlockSize;
    // Unlike a deletion made in the engine alone, this one counts as free straight away, because
    // the command has saved.
    QCOMPARE(dlg->ShowFreeSpace(false), free_before + freed);
    QCOMPARE(dlg->PaneText(4), tovek::FormatSize(free_before + freed));
    QVERIFY(dlg->isVisible());
    // Saved: a fresh open of the disk sees the same.
    dlg->done(QDialog::Accepted);
    tovek::StoreEngine reopened;
    QVERIFY(reopened.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0).ok());
    const int top_again = TestStore::Child(reopened, kRootIndex, "Top");
    QCOMPARE(TestStore::Children(reopened, top_again), QStringList({"keep.txt"}));
  }

  void DeleteCancelledOrRefusedChangesNothing_data() {
    QTest::addColumn<int>("selected");  // how many list entries
    // The text the single message has to begin with: the question itself in the first row, a
    // refusal without a question in the other two.
    QTest::addColumn<int>("message");
    QTest::newRow("Cancel at the question") << 1 << tovek::kTextDeleteQuestion;
    QTest::newRow("nothing selected") << 0 << tovek::kTextListEmpty;
    QTest::newRow("eleven entries") << 11 << tovek::kTextListTooLong;
  }
  void DeleteCancelledOrRefusedChangesNothing() {
    QFETCH(int, selected);
    QFETCH(int, message);
    Fixture f;
    QVERIFY(f.store.Ok());
    QStringList names;
    for (int i = 0; i < 11; ++i) {
      // Padded numbers keep name order and creation order the same, so one list of names serves
      // for the store and for the view.
      names << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
      QVERIFY(f.store.File(kRootIndex, names.back(), "x"));
    }
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // Picks the first rows one after another; for the row with 0 nothing is selected and the
    // operation list opens empty.
    for (int i = 0; i < selected; ++i) AddToSelection(dlg, i);
    const int64_t free_bytes = f.store.Engine().FreeBytes();
    f.messages.answers = {QMessageBox::Cancel};
    // OK in the operation list: refused or cancelled at its question, the
    // list stays open, and only its Cancel leaves.
    ModalDriver driver("tovek::OperationListDialog",
                       {ModalDriver::Accept(), ModalDriver::Reject()});
    dlg->List()->setFocus();
    QTest::keyClick(dlg->List(), Qt::Key_Delete);  // the key does what the button does
    // Two dialogs handled means the list was still open after its OK. Had the OK closed it, the
    // second action would have been left over.
    QCOMPARE(driver.handled, 2);
    QCOMPARE(f.messages.shown.size(), 1);
    QVERIFY(f.messages.shown[0].text.startsWith(f.Text(message)));
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex), names);
    QCOMPARE(ListNames(dlg), names);
    QVERIFY(dlg->isVisible());
    QCOMPARE(f.store.Engine().FreeBytes(), free_bytes);
  }

  void AFailedSaveAfterADeleteIsTold() {
    tovek::TestEnv env;
    Fixture f(&env);
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "gone.txt", "bytes"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    AddToSelection(dlg, 0);
    // Set after Initialise(), so that the write which fails is the save following the deletion and
    // not something during the start.
    env.FailWrite(1);
    ModalDriver driver("tovek::OperationListDialog", {ModalDriver::Accept()});
    dlg->Commands()->Delete();
    QCOMPARE(f.messages.Texts(),
             QStringList({f.Text(tovek::kTextDeleteQuestion), f.Text(tovek::kTextDeleteNotSaved)}));
    // The user is told that the deletion was not saved, as an error, and the usual success message
    // must not appear as well.
    QCOMPARE(f.messages.shown[1].icon, QMessageBox::Critical);
    QVERIFY(!f.messages.Texts().contains(f.Text(tovek::kTextEntriesDeleted)));
  }

  // F2 opens the name for editing in the list; Enter ends the edit.
  void RenameInPlace_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    // Either 0 or the id of the refusal, so one body serves the good and the bad names.
    QTest::addColumn<int>("message");  // 0: renamed
    QTest::newRow("a file") << "old.txt"
                            << "new name.txt" << 0;
    QTest::newRow("a folder") << "Folder"
                              << "Renamed" << 0;
    QTest::newRow("empty") << "old.txt"
                           << "" << tovek::kTextEmptyName;
    QTest::newRow("a slash") << "old.txt"
                             << "a/b" << tovek::kTextForbiddenCharacter;
    QTest::newRow("dot dot") << "old.txt"
                             << ".." << tovek::kTextDotName;
    // 100 characters, one more than the 99 allowed for a name.
    QTest::newRow("too long") << "old.txt" << QString(100, 'x') << tovek::kTextNameTooLong;
    QTest::newRow("taken") << "old.txt"
                           << "Folder" << tovek::kTextNameTaken;
  }
  void RenameInPlace() {
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(int, message);
    Fixture f;
    QVERIFY(f.store.Ok());
    const int folder = f.store.Folder(kRootIndex, "Folder");
    QVERIFY(f.store.File(folder, "inside.txt", "i"));
    QVERIFY(f.store.File(kRootIndex, "old.txt", "o"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    const QModelIndex row = ListRow(dlg, entry);
    QVERIFY(row.isValid());
    dlg->List()->setCurrentIndex(row);
    dlg->List()->setFocus();
    QTest::keyClick(dlg->List(), Qt::Key_F2);
    // The editor is an ordinary line edit that the view makes as its child, so finding one, or
    // none, tells whether an edit is under way.
    auto* editor = dlg->List()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    // The edit starts with the present name, ready to be corrected.
    QCOMPARE(editor->text(), entry);
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit ends once the event loop turns.
    QTRY_VERIFY(dlg->List()->findChild<QLineEdit*>() == nullptr);

    // The name that must be there at the end: the typed one when it was accepted, otherwise the
    // old one.
    const QString shown = message == 0 ? typed : entry;
    QStringList expected_root{"Folder", "old.txt"};
    // Anchored and escaped, so just the whole name is replaced; the dot in "old.txt" would
    // otherwise match any character. The position stays the same, because a rename does not move
    // the entry in the store.
    expected_root.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(entry) +
                                                      "$"),
                                   shown);
    if (message == 0) {
      QVERIFY(f.messages.shown.isEmpty());
    } else {
      QCOMPARE(f.messages.Texts(), QStringList({f.Text(message)}));
    }
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex), expected_root);
    QVERIFY(ListNames(dlg).contains(shown));
    QVERIFY(QFileInfo::exists(LocalFolder(dlg) + '/' + shown));
    // After a rename the old path must be gone from the mirror; after a refusal it must still be
    // there.
    QCOMPARE(QFileInfo::exists(LocalFolder(dlg) + '/' + entry), message != 0);
    // The first name is the folder's in either state, so this also shows the tree taking over a
    // folder's new name.
    QVERIFY(TreeChild(TreeRoot(dlg), expected_root.front()).isValid());
    // The renamed entry is still the same entry: a folder opens with what
    // it held.
    if (entry == "Folder") {
      DoubleClickListItem(dlg, shown);
      QCOMPARE(ListNames(dlg), QStringList({"inside.txt"}));
      QCOMPARE(dlg->Tree()->currentIndex().data().toString(), shown);
    }
    // Saved at once.
    tovek::StoreEngine reopened;
    QVERIFY(reopened.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0).ok());
    if (message == 0) QCOMPARE(TestStore::Children(reopened, kRootIndex), expected_root);
  }

  // Every menu of the window, in both languages: each item has a key of its
  // own, and so has each title of the menu bar.
  void EveryMenuItemHasItsOwnMnemonic_data() {
    QTest::addColumn<bool>("chinese");
    QTest::newRow("english") << false;
    QTest::newRow("chinese") << true;
  }
  void EveryMenuItemHasItsOwnMnemonic() {
    QFETCH(bool, chinese);
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    if (chinese) dlg->OnCommand(cmd::kChinese);
    QCOMPARE(dlg->MenuId(), chinese ? kMainMenuChinese : kMainMenuEnglish);
    // Clashes are gathered over all menus and reported together at the end, so one run names every
    // item that needs another key.
    QStringList clashes = MnemonicClashes("menu bar", dlg->MenuBar()->actions());
    int menus = 0;
    for (QAction* top : dlg->MenuBar()->actions()) {
      // Each menu is compared with itself only, since the same key may be used again in another
      // menu.
      clashes << MnemonicClashes(top->text(), top->menu()->actions());
      ++menus;
    }
    // The menus have the window as their parent but are owned here and deleted first; a QObject
    // deleted early leaves its parent's list by itself.
    const std::unique_ptr<QMenu> list_menu(dlg->Actions().CreateListMenu(dlg));
    const std::unique_ptr<QMenu> tree_menu(dlg->Actions().CreateTreeMenu(dlg));
    const std::unique_ptr<QMenu> tray_menu(
        dlg->Actions().CreateTrayMenu(chinese ? kTrayMenuChinese : kTrayMenuEnglish, dlg));
    for (const QMenu* menu : {list_menu.get(), tree_menu.get(), tray_menu.get()}) {
      clashes << MnemonicClashes(menu->title(), menu->actions());
    }
    QCOMPARE(menus, 5);  // File, U-disk, View, Language, Help
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    // Import is among them, in the file menu.
    QVERIFY(VisibleCommands(dlg->MenuBar()->actions()[0]->menu()).contains(cmd::kImport));
    QVERIFY(!Mnemonic(dlg->Actions().Action(cmd::kImport)->text()).isNull());
  }

  void CtrlIImports() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    int imports = 0;
    dlg->SetCommandHandler(cmd::kImport, [&imports] { ++imports; });
    // Sent to the tree and to the list, so the shortcut must belong to the window and not to one
    // of the views.
    QTest::keyClick(dlg->Tree(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(dlg->List(), Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(imports, 2);
  }

  // The list has the focus when the window opens; Tab goes on to the
  // command buttons, the links and the tree, and back to the list.
  void TabGoesRoundTheWindowFromTheList() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg->List()));
    QStringList visited;
    // There are eight stops, so the ninth Tab lands on the first of them again and proves that the
    // round is closed.
    for (int i = 0; i < 9; ++i) {
      // The key goes to whatever has the focus now, since each step decides where the next one
      // starts.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    // Back is greyed at the root and so passed over.
    QCOMPARE(visited,
             QStringList({"exportButton", "newFolderButton", "importButton", "deleteButton",
                          "homeLink", "mailLink", "folderTree", "fileList", "exportButton"}));
  }

  // Space in the list acts on a selection; with none it selects nothing,
  // opens nothing and asks nothing.
  void SpaceWithNothingSelectedDoesNothing() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.Folder(kRootIndex, "A") > 0);
    QVERIFY(f.store.File(kRootIndex, "top.txt", "t"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // A current entry without a selection is the case meant here. clearSelection() takes the mark
    // away but leaves A current, and the Space key must not act on it.
    dlg->List()->setCurrentIndex(ListRow(dlg, "A"));
    dlg->List()->clearSelection();
    dlg->List()->setFocus();
    QTest::keyClick(dlg->List(), Qt::Key_Space);
    QVERIFY(!dlg->List()->selectionModel()->hasSelection());
    QCOMPARE(DisplayPath(dlg), "H:");
    QCOMPARE(dlg->PaneText(1), f.Text(tovek::kTextNoSelection));
    QVERIFY(f.messages.shown.isEmpty());
  }

  // After a rename, refused with a message or done, the list has the
  // keyboard focus again: F2, type-ahead and Enter work without a click.
  void TheListKeepsTheFocusAfterARename_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("refused: the name is taken") << "Folder" << true;
    QTest::newRow("refused: a slash") << "a/b" << true;
    QTest::newRow("renamed") << "new.txt" << false;
  }
  void TheListKeepsTheFocusAfterARename() {
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Fixture f;
    QVERIFY(f.store.Ok());
    const int folder = f.store.Folder(kRootIndex, "Folder");
    QVERIFY(f.store.File(folder, "inside.txt", "i"));
    QVERIFY(f.store.File(kRootIndex, "old.txt", "o"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    // A real message box, which takes the focus while it is open.
    QStringList told;
    // Takes the place of the fixture's recorder, because a recorded message opens no window and so
    // could not take the focus from the list.
    SetMessageHookForTesting([&told, dlg](const MessageRecord& m) {
      told << m.text;
      const auto box = MakeMessageBox(dlg, dlg->Language(), m.text, m.icon, m.buttons);
      // exec() below blocks, so the box is accepted from a timer set beforehand. The box is the
      // timer's context, so the call is dropped if the box is gone first.
      QTimer::singleShot(0, box.get(), [box = box.get()] {
        QTRY_VERIFY(box->isActiveWindow());
        box->accept();
      });
      return box->exec();
    });
    dlg->List()->setCurrentIndex(ListRow(dlg, "old.txt"));
    dlg->List()->setFocus();
    QTest::keyClick(dlg->List(), Qt::Key_F2);
    auto* editor = dlg->List()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(dlg->List()->findChild<QLineEdit*>() == nullptr);
    // The hook refers to a local variable and so must be removed before the test ends.
    SetMessageHookForTesting(nullptr);
    QCOMPARE(told.size(), refused ? 1 : 0);
    // The desktop gives the window back its activation once the box is
    // gone (the offscreen platform leaves that to the test).
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg->List()));
    // F2 edits again (Escape leaves the name as it is).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    editor = dlg->List()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    // Escape ends the edit and not the window: the key must be used up by the editor.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(dlg->List()->findChild<QLineEdit*>() == nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg->List()));
    // Type-ahead finds the folder, Enter opens it.
    QTest::keyClicks(QApplication::focusWidget(), "Fo");
    // The typed letters make the folder current, which is what Enter acts on next.
    QCOMPARE(tovek::StoreModel::Name(dlg->List()->currentIndex()), QString("Folder"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(DisplayPath(dlg), "H:/Folder");
  }

  // Two entries share a name: the second is listed as "same (2).txt".
  // Renaming the first gives the second its own name back, in the views
  // as in the store.
  void RenameOneOfTwoSameNamedFiles() {
    Fixture f;
    QVERIFY(f.store.Ok());
    // The two files differ in length, 5 and 6 bytes, so their sizes tell which is which after the
    // names have changed.
    QVERIFY(f.store.File(kRootIndex, "same.txt", "first"));
    QVERIFY(f.store.File(kRootIndex, "same.txt", "second"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    ShowActive(dlg);
    QStringList shown = ListNames(dlg);
    // Sorted, because only the set of names matters here. The space in "same (2).txt" sorts before
    // the dot in "same.txt".
    shown.sort();
    QCOMPARE(shown, QStringList({"same (2).txt", "same.txt"}));
    QCOMPARE(dlg->Browser().ChildNode("same.txt")->size, 5);
    QCOMPARE(dlg->Browser().ChildNode("same (2).txt")->size, 6);
    dlg->List()->setCurrentIndex(ListRow(dlg, "same.txt"));
    // Works on the list's current entry, set just before, and opens the same editor as F2.
    dlg->Commands()->Rename();
    auto* editor = dlg->List()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    editor->setText("first.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(dlg->List()->findChild<QLineEdit*>() == nullptr);
    QVERIFY(f.messages.shown.isEmpty());
    // The store held "same.txt" twice from the start; the "(2)" was a matter of the views and the
    // mirror and is not found among the stored names.
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex),
             QStringList({"first.txt", "same.txt"}));
    shown = ListNames(dlg);
    shown.sort();
    QCOMPARE(shown, QStringList({"first.txt", "same.txt"}));
    // The sizes show that the right one of the two was renamed and that the other kept its own
    // content.
    QCOMPARE(dlg->Browser().ChildNode("first.txt")->size, 5);
    QCOMPARE(dlg->Browser().ChildNode("same.txt")->size, 6);
  }

  void RebuildReturnsToTheRootWithTheStoresState() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(a > 0);
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    DoubleClickListItem(dlg, "A");
    QVERIFY(dlg->BackButton()->isEnabled());
    // The store changes behind the views; a stray mirror file goes away.
    QVERIFY(f.store.Folder(kRootIndex, "B") > 0);
    QVERIFY(f.store.Folder(a, "Inside") > 0);
    // The window is inside A at this point, so the stray folder is made in A's mirror folder.
    QVERIFY(QDir(LocalFolder(dlg)).mkdir("Stray"));
    // The browser rebuilds; the views follow its announcement by themselves.
    QCOMPARE(dlg->Browser().RebuildMirror(), 1);
    QCOMPARE(DisplayPath(dlg), "H:");
    QCOMPARE(dlg->Browser().CurrentNode(), dlg->Browser().RootNode());
    QVERIFY(!dlg->BackButton()->isEnabled());
    QCOMPARE(dlg->Tree()->currentIndex(), TreeRoot(dlg));
    // The list is built anew from the store, so B, made last, stands in name order falling, before
    // A.
    QCOMPARE(ListNames(dlg), QStringList({"B", "A"}));
    QCOMPARE(TreeChildNames(TreeChild(TreeRoot(dlg), "A")), QStringList({"Inside"}));
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase() + "/disk.img/A/Stray"));
  }

  void ContextMenusArePopUpsZeroAndOne() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "abc"));
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QList<QList<int>> menus;
    // An open context menu holds up the emit that opened it, so this runs from a timer set
    // beforehand. It notes the menu's commands and closes it, and the emit can return.
    auto close_popup = [&menus] {
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      menus << VisibleCommands(menu);
      menu->close();
    };
    const QModelIndex item = AddToSelection(dlg, 0);
    QTimer::singleShot(0, close_popup);
    emit dlg->List()->customContextMenuRequested(dlg->List()->visualRect(item).center());
    QCOMPARE(dlg->PaneText(1), "a.txt");  // then as a click
    QTimer::singleShot(0, close_popup);
    emit dlg->Tree()->customContextMenuRequested(QPoint(5, 5));
    // The list's menu came first and the tree's second; the tree offers just the export of the
    // whole disk.
    QCOMPARE(menus, QList<QList<int>>({{cmd::kOpenFile, cmd::kCopy, cmd::kPaste, cmd::kRefresh,
                                        cmd::kExport, cmd::kDelete, cmd::kRename},
                                       {cmd::kWholeExport}}));
  }

  void AboutIsInTheHelpMenuAndTheWindowMenu() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // One accept for each of the two ways to open the dialog.
    ModalDriver about("tovek::AboutDialog", {ModalDriver::Accept(), ModalDriver::Accept()});
    QAction* help_about = dlg->MenuBar()->actions().last()->menu()->actions()[0];
    QCOMPARE(help_about->data().toInt(), cmd::kAbout);
    // Returns only after the driver has closed the dialog, so the count can be checked right away.
    help_about->trigger();
    QCOMPARE(about.handled, 1);
    // The window's own menu (right click on its background) has it too.
    QTimer::singleShot(0, [] {
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QCOMPARE(menu->actions().size(), 1);
      menu->actions()[0]->trigger();
      menu->close();
    });
    // The event needs the position in the client area and on the screen. The point lies near the
    // top edge, above the views, where the background itself gets the click.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 10),
                            dlg->Client()->mapToGlobal(QPoint(400, 10)));
    QApplication::sendEvent(dlg->Client(), &event);
    QCOMPARE(about.handled, 2);
  }

  void AFailedSaveAtTheEndIsTold() {
    tovek::TestEnv env;
    Fixture f(&env);
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Only a change is saved at the end.
    QVERIFY(f.store.Folder(tovek::kRootIndex, "Unsaved") > 0);
    env.FailWrite(1);
    dlg->done(QDialog::Accepted);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextSaveFailed)}));
    QCOMPARE(f.messages.shown.front().icon, QMessageBox::Critical);
    // The mirror is removed even though the save failed: the cleaning up does not depend on it.
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
  }

  // The notification icon's menu, as a right click shows it.
  void TrayMenuEnabling_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("hide");
    QTest::newRow("hidden") << "hidden" << true << false;
    QTest::newRow("normal") << "normal" << false << true;
    // A minimised window can be brought back or hidden, so both commands are open; in the other
    // two rows just one of them makes sense.
    QTest::newRow("minimised") << "minimised" << true << true;
  }
  void TrayMenuEnabling() {
    QFETCH(QString, state);
    QFETCH(bool, show);
    QFETCH(bool, hide);
    TrayAvailable tray(true);
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    QVERIFY(dlg->TrayIcon() != nullptr);
    QCOMPARE(dlg->TrayIcon()->toolTip(), f.Text(tovek::kTextTrayTip));
    dlg->show();
    if (state == "hidden") dlg->hide();
    if (state == "minimised") dlg->showMinimized();
    QTRY_COMPARE(dlg->isMinimized(), state == "minimised");
    // Brings the items up to date with the window's state, so it is called after the state has
    // been reached.
    QMenu* menu = dlg->PrepareTrayMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), "Right(&R)");
    QList<int> ids;
    QList<bool> enabled;
    for (QAction* action : menu->actions()) {
      ids << action->data().toInt();
      enabled << action->isEnabled();
    }
    QCOMPARE(ids, QList<int>({cmd::kShowWindow, cmd::kHideWindow, cmd::kExit}));
    // The order is Show, Hide, Exit, and Exit is enabled in all three rows.
    QCOMPARE(enabled, QList<bool>({show, hide, true}));
    // Each does what it says.
    if (show) {
      // For the minimised row this checks that showing also restores the window, and not merely
      // that it counts as visible.
      menu->actions()[0]->trigger();
      QVERIFY(dlg->isVisible() && !dlg->isMinimized());
    } else {
      menu->actions()[1]->trigger();
      QVERIFY(!dlg->isVisible());
    }
  }

  void TrayMenuFollowsTheLanguageFileAtEachRightClick() {
    TrayAvailable tray(true);
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    const QString tip = dlg->TrayIcon()->toolTip();
    QCOMPARE(dlg->PrepareTrayMenu()->title(), "Right(&R)");
    // Changes the file only, without telling the window, so the next menu can know of it just by
    // reading the file again.
    WriteLanguageChoice("chinese");
    QCOMPARE(dlg->PrepareTrayMenu()->title(), QString::fromUtf8("右下标"));
    QCOMPARE(dlg->TrayIcon()->toolTip(), tip);  // the tip keeps its language
  }

  void ExitFromTheTrayMenuSavesLikeAnyClose() {
    TrayAvailable tray(true);
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    ModalDriver driver("tovek::FolderNameDialog", {ModalDriver::Name("Kept")});
    dlg->Commands()->NewFolder();
    QCOMPARE(driver.handled, 1);
    QMenu* menu = dlg->PrepareTrayMenu();
    // While a job runs, the icon's commands wait for it.
    std::atomic<bool> release{false};
    tovek::Job busy("busy", [&release](tovek::Job&) {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QVERIFY(busy.Start().ok());
    // Item 2 is Exit. With the job running the command is put off and not dropped: the window
    // stays now and closes below without a second click.
    menu->actions()[2]->trigger();
    QTest::qWait(150);
    QVERIFY(dlg->isVisible());
    // The end duties have not started either, so the files the job might be using are still in
    // place.
    QVERIFY(QFileInfo::exists(f.store.MirrorBase()));
    release = true;
    // Once the job may finish, the exit goes ahead by itself as the event loop turns.
    QTRY_VERIFY(!dlg->isVisible());
    QVERIFY(busy.IsFinished());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(dlg->TrayIcon() == nullptr);  // the icon went first
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
    tovek::StoreEngine reopened;
    QVERIFY(reopened.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0).ok());
    QCOMPARE(TestStore::Children(reopened, kRootIndex), QStringList({"Kept"}));
  }

  // Exit from the icon's menu while the operation list is open ends like
  // an end signal: the list closes, the export behind it unwinds and
  // writes nothing (an OK pressed after the Exit finds no list), and only
  // then do the end duties close the log and wipe the mirror.
  void ExitFromTheIconMenuWithTheOperationListOpenEndsTheFlowFirst() {
    TrayAvailable tray(true);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "stored a"));
    RecordingLogLibrary library;
    MainWindow* dlg = f.Open(&library);
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QTemporaryDir out;
    // Supplies the target folder without a dialog, so that the operation list is the one modal
    // window in the flow.
    dlg->Exporter()->Flow().SetChooseFolder(
        [&out](QWidget*, const QString&) { return std::optional<QString>(out.path()); });
    QVERIFY(SelectListRow(dlg, "a.txt"));
    bool duties_waited = false;
    int exits = 0;
    QTimer user;
    connect(&user, &QTimer::timeout, [&] {
      auto* list = qobject_cast<tovek::OperationListDialog*>(QApplication::activeModalWidget());
      if (list == nullptr || !list->isVisible()) return;
      // Counts how often the list was found open. A second visit would mean that Exit had not
      // closed it, and the OK pressed then would start the export.
      if (exits++ == 0) {
        dlg->PrepareTrayMenu()->actions()[2]->trigger();  // Exit
        // Read right after Exit was triggered, while the export is still on the call stack: the
        // log must be open and the mirror present at that moment.
        duties_waited = !library.closed && QFileInfo::exists(f.store.MirrorBase());
        return;
      }
      list->accept();  // OK, as if nothing had happened
    });
    user.start(5);
    // Blocks until the flow has ended, so the timer above does its work during this call.
    dlg->Exporter()->ExportSelection();
    user.stop();
    QCOMPARE(exits, 1);
    QVERIFY(duties_waited);
    // To the export this looks as if the user had said no, which is why nothing is written, logged
    // or reported.
    QCOMPARE(dlg->Exporter()->LastOutcome().end, tovek::ExportOutcome::End::kDeclined);
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(library.lines.empty());
    // The end duties run later through the event loop, after the flow has returned, so they are
    // waited for.
    QTRY_VERIFY(library.closed);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
    QVERIFY(f.messages.shown.isEmpty());
  }

  // A right click on the icon shows the menu in the language of that
  // moment, and no menu at all without a language file; the icon is given
  // no menu of its own, which would open empty.
  void TheIconMenuOpensOnlyWithALanguage() {
    TrayAvailable tray(true);
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QSystemTrayIcon* icon = dlg->TrayIcon();
    QVERIFY(icon != nullptr);
    QVERIFY(icon->contextMenu() == nullptr);
    // No language file can be opened: its folder is gone.
    const QString datas = QFileInfo(f.language.FilePath()).path();
    // Taking the whole folder away, and not just the file, means the file cannot be opened at the
    // next right click.
    QVERIFY(QDir(datas).removeRecursively());
    emit icon->activated(QSystemTrayIcon::Context);
    // Gives a menu opened with a delay the time to appear before its absence is checked.
    QTest::qWait(20);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(QDir().mkpath(datas));
    {
      // The inner block closes the file, so the text is written out before the next right click
      // reads it.
      QFile file(f.language.FilePath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("english");
    }
    emit icon->activated(QSystemTrayIcon::Context);
    // Waits for the pop-up and then goes on, so unlike the context menus of the views this one
    // does not hold up the emit.
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), QString("Right(&R)"));
    QCOMPARE(VisibleCommands(menu), QList<int>({cmd::kShowWindow, cmd::kHideWindow, cmd::kExit}));
    menu->close();
  }

  void WithoutANotificationAreaNothingHidesTheWindow() {
    TrayAvailable tray(false);
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QVERIFY(dlg->TrayIcon() == nullptr);
    // The menu can still be made; it is the Hide command that is disabled, since a hidden window
    // could not be called back without an icon.
    QVERIFY(dlg->PrepareTrayMenu() != nullptr);
    QVERIFY(!dlg->Actions().Action(cmd::kHideWindow)->isEnabled());
    // Triggering a disabled action does nothing in Qt, so the window stays visible whichever way
    // the command is reached.
    dlg->Actions().Action(cmd::kHideWindow)->trigger();
    QVERIFY(dlg->isVisible());
  }

  void ShowRequestBringsAHiddenWindowBack() {
    Fixture f;
    QVERIFY(f.store.Ok());
    MainWindow* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    dlg->hide();
    // Stands for the request to show the window again; it must work with no icon involved.
    dlg->OnShowRequest();
    QVERIFY(dlg->isVisible());
  }
};

// The test class is declared in a source file and not in a header, so its generated meta-object
// code has to be included after it, as the next line does.
TOVEK_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
