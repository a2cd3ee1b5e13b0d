// The main window on a real store (an image in a temporary folder) with a
// fake disk library: the views, navigation, the single-file export's
// cancel paths, new folder, the write-command policy and the end duties.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

#include "FakeDiskLibrary.h"
#include "GuiTestSupport.h"
#include "MainWindowSupport.h"
#include "widgets/CreateDirectory.h"
#include "widgets/SizeText.h"
#include "mainwindow/TovekDlg.h"
#include "platform/TestEnv.h"
#include "widgets/HyperLink.h"
#include "widgets/IconButton.h"
#include "store/StoreFormat.h"
#include "transfers/FileSave.h"

namespace cmd = tovek::cmd;
using tovek::kRootIndex;

namespace {

// Answers modal dialogs of one class as they come up, one action each:
// a text to type and accept, or (null) reject.
class ModalDriver : public QObject {
 public:
  using Action = std::function<void(QDialog*)>;
  // The timer also fires inside the nested event loop of a modal dialog, so the driver must exist
  // before the call that opens the dialog. It waits for a visible dialog of exactly this class and
  // leaves others alone. Once the actions are used up nothing closes a further dialog, so give one
  // for each that is expected.
  ModalDriver(const char* class_name, QList<Action> actions)
      : class_name_(class_name), actions_(std::move(actions)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() ||
          QLatin1String(modal->metaObject()->className()) != class_name_ || actions_.isEmpty()) {
        return;
      }
      // Counted before the action runs, and the action is taken off the list before it is called,
      // so neither is done twice if the timer fires again inside it.
      ++handled;
      actions_.takeFirst()(static_cast<QDialog*>(modal));
    });
    timer_.start(5);
  }
  // The cast is right only for a driver made for "CCreateDirectory"; with another class name it
  // would treat a different dialog as this one.
  static Action Name(const QString& name) {
    return [name](QDialog* d) {
      static_cast<CCreateDirectory*>(d)->NameEdit()->setText(name);
      d->accept();
    };
  }
  static Action Reject() {
    return [](QDialog* d) { d->reject(); };
  }
  static Action Accept() {
    return [](QDialog* d) { d->accept(); };
  }
  // How many dialogs were answered. Tests compare it with the number they expect, and 0 shows that
  // the dialog never came up.
  int handled = 0;

 private:
  // Keeps only a pointer to the caller's characters, so the name has to outlive the driver; the
  // tests pass string literals.
  QLatin1String class_name_;
  QList<Action> actions_;
  QTimer timer_;
};

// A null parent gives null, so lookups can be nested down a path and checked once at the end. Of
// several children with the same text the first is returned.
QTreeWidgetItem* ChildItem(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == text) return parent->child(i);
  }
  return nullptr;
}

// Unlike ChildItem this needs a parent that is not null.
QStringList ChildTexts(QTreeWidgetItem* parent) {
  QStringList texts;
  for (int i = 0; i < parent->childCount(); ++i) texts << parent->child(i)->text(0);
  return texts;
}

// The handler takes no item, so the selection has to be exactly this one entry before it is
// called. The call returns only after any dialogs it opens are answered. A failed check here
// leaves this helper but not the test that called it.
void DoubleClickListItem(CTovekDlg* dlg, const QString& name) {
  QListWidget* list = dlg->List();
  const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
  QVERIFY2(!items.isEmpty(), qPrintable("no list item " + name));
  list->clearSelection();
  items.front()->setSelected(true);
  dlg->OnListDoubleClick();
}

// Answers the start of the activity log with 1, which makes Initialise() give up with -1.
class RefusingLog : public FakeDiskLibrary {
 public:
  int NvInitInSideLog(char16_t) override { return 1; }
};

// Everything one main window needs, in English.
struct Fixture {
  // A TestEnv passed in is used by the store, so it must be declared before the fixture and
  // outlive it.
  explicit Fixture(tovek::TestEnv* env = nullptr) : store(env) {}
  // Comes first so that English is already set when the other members and the window are made.
  LanguageSandbox language{"english"};
  TestStore store;
  FakeDiskLibrary disks;
  MessageLog messages;
  // Declared last and therefore destroyed first, while the store, the disk library and the message
  // log it was given are still there.
  std::unique_ptr<CTovekDlg> dlg;

  // The fixture keeps ownership, so the returned pointer is good only as long as the fixture.
  // Without a library of its own a test gets the plain fake. The window does nothing with the
  // store's content until Initialise() is called.
  CTovekDlg* Open(tovek::DiskLibrary* library = nullptr) {
    dlg = std::make_unique<CTovekDlg>(&store.Engine(), library ? library : &disks,
                                      SelectedDisk{store.Image(), "H:"}, nullptr,
                                      store.MirrorBase());
    return dlg.get();
  }
  // Looks the text up in the language of the moment, so the same ID gives another text after a
  // switch.
  QString Text(int id) { return LanguageText(id); }
};

}  // namespace

// The tests follow one order: fill the store, open the window, call Initialise() and expect 1,
// then act. Entries added to the store after that are not in the views until these are rebuilt.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The entries are made as b, Y, a, X. Files come out as a, b, so the order of creation does not
  // decide. The tree has its folders as X, Y and the list has the same ones the other way round,
  // before the files.
  void ListShowsFoldersReversedThenFiles() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "b", "bb"));
    QVERIFY(f.store.Folder(kRootIndex, "Y") > 0);
    QVERIFY(f.store.File(kRootIndex, "a", "a"));
    QVERIFY(f.store.Folder(kRootIndex, "X") > 0);
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    QCOMPARE(dlg->ListNames(), QStringList({"Y", "X", "a", "b"}));
    QCOMPARE(ChildTexts(dlg->RootItem()), QStringList({"X", "Y"}));
    QCOMPARE(dlg->RootItem()->text(0), "H:");
    QCOMPARE(dlg->PaneText(0), "H:");
    QVERIFY(!dlg->BackButton()->isEnabled());
    // The log records each message box, so an empty one means that nothing was reported to the
    // user.
    QVERIFY(f.messages.shown.isEmpty());
  }

  void NavigationRootToAAndBack() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.File(a, "inner.txt", "inner"));
    QVERIFY(f.store.File(kRootIndex, "top.txt", "top"));
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();

    DoubleClickListItem(dlg, "A");
    QCOMPARE(dlg->DisplayPath(), "H:/A");
    QCOMPARE(dlg->PaneText(0), "H:/A");
    QCOMPARE(dlg->CurrentNode()->index, a);
    QCOMPARE(dlg->ListNames(), QStringList({"inner.txt"}));
    QVERIFY(dlg->BackButton()->isEnabled());
    QCOMPARE(dlg->CurrentItem()->text(0), "A");
    QCOMPARE(dlg->CurrentItem()->parent(), dlg->RootItem());
    QVERIFY(dlg->CurrentItem()->isExpanded());
    QCOMPARE(dlg->Tree()->currentItem(), dlg->CurrentItem());

    QTest::mouseClick(dlg->BackButton(), Qt::LeftButton);
    QCOMPARE(dlg->DisplayPath(), "H:");
    // The root's mirror folder is named after the image file and lies under the mirror base.
    QCOMPARE(dlg->LocalFolder(), f.store.MirrorBase() + "/disk.img");
    QCOMPARE(dlg->CurrentNode(), dlg->RootNode());
    QCOMPARE(dlg->ListNames(), QStringList({"A", "top.txt"}));
    QVERIFY(!dlg->BackButton()->isEnabled());
    QCOMPARE(dlg->CurrentItem(), dlg->RootItem());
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
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QTreeWidgetItem* item_c = ChildItem(ChildItem(ChildItem(dlg->RootItem(), "A"), "B"), "C");
    QVERIFY(item_c != nullptr);
    QCOMPARE(dlg->TreeItemPath(item_c), QStringList({"A", "B", "C"}));

    // An item under a closed parent has no rectangle, so the tree is opened fully and its layout
    // is brought up to date before the position of C is asked for.
    dlg->Tree()->expandAll();
    QApplication::processEvents();
    const QRect rect = dlg->Tree()->visualItemRect(item_c);
    QVERIFY(rect.isValid());
    // A real double click: press, release, then the double-click press.
    QTest::mouseClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dlg->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(dlg->DisplayPath(), "H:/A/B/C");
    QCOMPARE(dlg->CurrentNode()->index, c);
    QCOMPARE(dlg->ListNames(), QStringList({"deep.txt"}));
    QCOMPARE(dlg->CurrentItem(), item_c);
    QVERIFY(dlg->BackButton()->isEnabled());

    // Back climbs the tree item and the location together.
    dlg->OnBack();
    QCOMPARE(dlg->DisplayPath(), "H:/A/B");
    QCOMPARE(dlg->CurrentItem()->text(0), "B");
    QVERIFY(dlg->BackButton()->isEnabled());

    // Goes from two levels down to the root in one step, and the back button has to be switched
    // off just as after climbing there.
    dlg->OnTreeDoubleClick(dlg->RootItem());
    QCOMPARE(dlg->DisplayPath(), "H:");
    QCOMPARE(dlg->ListNames(), QStringList({"A", "top.txt"}));
    QVERIFY(!dlg->BackButton()->isEnabled());
    QVERIFY(f.messages.shown.isEmpty());
  }

  void TreeFolderWithoutNodeWarnsAndChangesNothing() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.Folder(kRootIndex, "A") > 0);
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Added to the tree widget only, so the store has no node for it. The parent item owns it and
    // deletes it.
    auto* stray = new QTreeWidgetItem(dlg->RootItem(), QStringList("Stray"));
    dlg->OnTreeDoubleClick(stray);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(31101)}));
    QCOMPARE(dlg->DisplayPath(), "H:");
    QCOMPARE(dlg->CurrentItem(), dlg->RootItem());
  }

  void ListDoubleClickMakesAMissingTreeItem() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.Folder(a, "Sub") > 0);
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Deleting an item also takes it out of its parent, so the tree now lacks a folder that the
    // list and the store still have.
    delete ChildItem(dlg->RootItem(), "A");  // the tree out of step with the list
    DoubleClickListItem(dlg, "A");
    QTreeWidgetItem* item = dlg->CurrentItem();
    QCOMPARE(item->text(0), "A");
    QCOMPARE(item->parent(), dlg->RootItem());
    // The item made in its place gets its subfolders too, not only its own name.
    QCOMPARE(ChildTexts(item), QStringList({"Sub"}));
    dlg->OnBack();
    QCOMPARE(dlg->CurrentItem(), dlg->RootItem());
  }

  void ListEntryWithoutNodeWarns() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Made behind the store's back: in the mirror, not in the node tree.
    QVERIFY(QDir(dlg->LocalFolder()).mkdir("Ghost"));
    // A refresh reads the mirror folder, so the directory appears in the list although no node
    // stands behind it. Opening it fails at the node lookup, with a warning other than the one for
    // a tree item.
    dlg->OnRefresh();
    QCOMPARE(dlg->ListNames(), QStringList({"Ghost"}));
    DoubleClickListItem(dlg, "Ghost");
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(32201)}));
    QCOMPARE(dlg->DisplayPath(), "H:");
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
    // The save-to dialog starts in the home folder, so HOME is pointed at a temporary one. It
    // keeps the user's files out of the test and can be checked for leftovers.
    ScopedEnvDir home("HOME");
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // The question first; then (OK there) the save-to dialog is cancelled
    // and its own question answered with OK.
    f.messages.answers = cancel_question ? QList<int>{QMessageBox::Cancel}
                                         : QList<int>{QMessageBox::Ok, QMessageBox::Ok};
    // Set up in both cases: after a cancel at the question no dialog should come, and a count of 0
    // proves it.
    ModalDriver driver("CFileSave", {ModalDriver::Reject()});
    DoubleClickListItem(dlg, "report.doc");

    QCOMPARE(driver.handled, cancel_question ? 0 : 1);
    // Cancelling at the first question ends it without another word. Cancelling the save-to dialog
    // brings up a second message, which is why that row has two answers ready.
    QStringList expected{f.Text(33001)};
    if (!cancel_question) expected << f.Text(48201);
    QCOMPARE(f.messages.Texts(), expected);
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(dlg->isVisible());
  }

  void FileDoubleClickExportsIntoTheChosenFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "the report's bytes"));
    ScopedEnvDir home("HOME");
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // Accepting the dialog unchanged takes the folder it starts in, so the file has to turn up
    // directly in the temporary home.
    ModalDriver driver("CFileSave", {ModalDriver::Accept()});
    DoubleClickListItem(dlg, "report.doc");

    QFile out(home.path() + "/report.doc");
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray("the report's bytes"));
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(33001), f.Text(31601)}));
    QVERIFY(dlg->isVisible());
  }

  void AFailedExportIsNotCalledASuccess() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "bytes"));
    ScopedEnvDir home("HOME");
    // A folder already holds the name: the file cannot be written there.
    QVERIFY(QDir(home.path()).mkdir("report.doc"));
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    ModalDriver driver("CFileSave", {ModalDriver::Accept()});
    DoubleClickListItem(dlg, "report.doc");
    QCOMPARE(f.messages.shown.size(), 2);
    QCOMPARE(f.messages.shown[0].text, f.Text(33001));
    const QString failure = f.messages.shown[1].text;
    // The message has a part filled in at %1. Only the fixed text before it is compared, since the
    // reason for the failure can differ between systems.
    QVERIFY2(failure.startsWith(f.Text(61003).section(QStringLiteral("%1"), 0, 0)),
             qPrintable(failure));
    QCOMPARE(f.messages.shown[1].icon, QMessageBox::Critical);
    QVERIFY(!f.messages.Texts().contains(f.Text(31601)));
    // The directory that was in the way must not have been replaced by the file.
    QVERIFY(QFileInfo(home.path() + "/report.doc").isDir());
  }

  void NewFolderRefusesAnExistingPlaceholderName() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.doc", "x"));
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // After a refused name the dialog comes up again, so a second action is needed to leave it.
    // Without the rejection the test would wait forever.
    ModalDriver driver("CCreateDirectory", {ModalDriver::Name("report.doc"), ModalDriver::Reject()});
    dlg->OnNewFolder();
    QCOMPARE(driver.handled, 2);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(2613)}));
    // The name belongs to a file, not a folder, so the check covers entries of both kinds, and
    // neither the store nor the list has changed.
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex), QStringList({"report.doc"}));
    QCOMPARE(dlg->ListNames(), QStringList({"report.doc"}));
  }

  void NewFolderComesFirstInListAndLastInTree() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(f.store.Folder(a, "Older") > 0);
    QVERIFY(f.store.File(a, "note.txt", "n"));
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    DoubleClickListItem(dlg, "A");
    // Closed on purpose: opening the folder expanded its item, and the check below has to show
    // that adding a folder expands it again.
    dlg->CurrentItem()->setExpanded(false);

    ModalDriver driver("CCreateDirectory", {ModalDriver::Name("Fresh")});
    dlg->OnCommand(cmd::kNewFolder);
    QCOMPARE(driver.handled, 1);
    QVERIFY(f.messages.shown.isEmpty());
    // The new folder goes in front of the list but to the end of the tree, which matches the
    // list's reversed folder order.
    QCOMPARE(dlg->ListNames(), QStringList({"Fresh", "Older", "note.txt"}));
    QCOMPARE(ChildTexts(dlg->CurrentItem()), QStringList({"Older", "Fresh"}));
    QVERIFY(dlg->CurrentItem()->isExpanded());
    const QString path = dlg->LocalFolder() + "/Fresh";
    QVERIFY(QFileInfo(path).isDir());
    tovek::EntryNode* node = dlg->Browser().ChildNode("Fresh");
    QVERIFY(node != nullptr);
    // The node carries the path of its mirror folder, so the two must agree for the folder to be
    // opened later.
    QCOMPARE(QString::fromStdString(node->path), path);
    QCOMPARE(TestStore::Children(f.store.Engine(), a), QStringList({"Older", "note.txt", "Fresh"}));

    // The new folder opens like any other.
    DoubleClickListItem(dlg, "Fresh");
    QCOMPARE(dlg->DisplayPath(), "H:/A/Fresh");
    QCOMPARE(dlg->CurrentNode(), node);

    // The end saves the store and removes the mirror.
    dlg->done(QDialog::Accepted);
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
    // A second engine reads the image from disk. The first one would show the new folder from
    // memory even if the save had not happened.
    tovek::StoreEngine reopened;
    QCOMPARE(reopened.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0), 0);
    // Looked up by name, as the index from the first engine need not hold in a store that was read
    // back.
    const int again = TestStore::Child(reopened, kRootIndex, "A");
    QVERIFY(again > 0);
    QCOMPARE(TestStore::Children(reopened, again), QStringList({"Older", "note.txt", "Fresh"}));
  }

  void NewFolderRefusedByTheStoreLeavesNoMirrorFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // The dialog lets a name of 100 characters through and the store is the one to refuse it, so
    // this reaches the path where the mirror folder must not be left behind.
    const QString too_long(100, QLatin1Char('L'));
    ModalDriver driver("CCreateDirectory", {ModalDriver::Name(too_long), ModalDriver::Reject()});
    dlg->OnNewFolder();
    QCOMPARE(driver.handled, 2);
    QCOMPARE(f.messages.shown.size(), 1);
    const QString text = f.messages.shown.front().text;
    QVERIFY2(text.startsWith(f.Text(61002).section(QStringLiteral("%1"), 0, 0)), qPrintable(text));
    // The template holds the two characters of %1, so size minus two is its fixed text alone. A
    // longer message means that a reason was filled in.
    QVERIFY(text.size() > f.Text(61002).size() - 2);  // the store's reason is in it
    QVERIFY(!QFileInfo::exists(dlg->LocalFolder() + '/' + too_long));
    QVERIFY(dlg->ListNames().isEmpty());
    QCOMPARE(dlg->RootItem()->childCount(), 0);
    QVERIFY(TestStore::Children(f.store.Engine(), kRootIndex).isEmpty());
  }

  void WriteCommandsFollowTheDevice_data() {
    QTest::addColumn<bool>("read_only");
    QTest::newRow("read-only image") << true;
    QTest::newRow("writable image") << false;
  }
  void WriteCommandsFollowTheDevice() {
    QFETCH(bool, read_only);
    // Declared before the fixture because the store keeps using it until the fixture is destroyed.
    tovek::TestEnv env;
    Fixture f(&env);
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.Folder(kRootIndex, "A") > 0);
    // Set only after the folder has been made, since the store must be writable while it is being
    // filled, and before the window is opened.
    env.SetReadOnly(f.store.Image().toStdString(), read_only);
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QCOMPARE(dlg->StoreWritable(), !read_only);
    QCOMPARE(dlg->ImportButton()->isVisible(), !read_only);
    QCOMPARE(dlg->NewFolderButton()->isVisible(), !read_only);
    // Delete and save are hidden in both rows, so only import and new folder depend on the device.
    QVERIFY(!dlg->DeleteButton()->isVisible());
    QVERIFY(!dlg->SaveButton()->isVisible());
    QVERIFY(dlg->ExportButton()->isVisible());
    QVERIFY(dlg->BackButton()->isVisible());
    QCOMPARE(dlg->ListNames(), QStringList({"A"}));  // browsing works either way
    dlg->done(QDialog::Accepted);
    // A read-only disk is not saved to (that could only fail).
    QVERIFY(f.messages.shown.isEmpty());
  }

  void ClosedStoreOpensEmptyWithoutWriteCommands() {
    Fixture f;
    tovek::StoreEngine closed;
    // A missing image gives 254, where a successful open gives 0. The engine stays closed but can
    // still be handed to the window.
    QCOMPARE(closed.OpenStore(u"H:", (f.store.Path() + "/missing.img").toStdString(), 0, 0), 254);
    CTovekDlg dlg(&closed, &f.disks, SelectedDisk{f.store.Path() + "/missing.img", "H:"}, nullptr,
                  f.store.MirrorBase());
    // A closed store is no reason to fail: the window starts with an empty list, and its mirror
    // folder is made all the same.
    QCOMPARE(dlg.Initialise(), 1);
    dlg.show();
    QVERIFY(dlg.ListNames().isEmpty());
    QCOMPARE(dlg.PaneText(0), "H:");
    QVERIFY(!dlg.NewFolderButton()->isVisible());
    QVERIFY(!dlg.ImportButton()->isVisible());
    QVERIFY(QFileInfo(f.store.MirrorBase() + "/missing.img").isDir());
    dlg.done(QDialog::Rejected);
    QVERIFY(f.messages.shown.isEmpty());
  }

  void StatusBarShowsEntryAndFreeSpace() {
    Fixture f;
    QVERIFY(f.store.Ok());
    // 1536 bytes are one and a half times 1024, which gives "1.50 KB" in the pane.
    QVERIFY(f.store.File(kRootIndex, "data.bin", QByteArray(1536, 'd')));
    QVERIFY(f.store.Folder(kRootIndex, "Empty") > 0);
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QCOMPARE(dlg->PaneText(1), f.Text(31001));
    QCOMPARE(dlg->PaneText(3), f.Text(2612));
    const double capacity = static_cast<double>(f.store.Engine().Capacity());
    // Only the 1536 bytes of the file are taken off the capacity; the empty folder does not reduce
    // the free space shown.
    QCOMPARE(dlg->PaneText(4), tovek::FormatSize(capacity - 1536));

    const QList<QListWidgetItem*> items = dlg->List()->findItems("data.bin", Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    // The click goes to the viewport because that is the widget in an item view that receives
    // mouse events, and item rectangles are in its coordinates.
    QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, {},
                      dlg->List()->visualItemRect(items.front()).center());
    QCOMPARE(dlg->PaneText(1), "data.bin");
    QCOMPARE(dlg->PaneText(2), "1.50 KB");
    // A click on an empty part of the list leaves the panes alone.
    QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, {},
                      dlg->List()->viewport()->rect().bottomRight() - QPoint(2, 2));
    QCOMPARE(dlg->PaneText(1), "data.bin");

    // Below 1024 bytes free: whole bytes.
    auto filler = std::make_unique<tovek::EntryNode>();
    filler->kind = tovek::kKindFile;
    filler->size = f.store.Engine().Capacity() - 1536 - 512;
    // The root takes ownership of the node, so filler is empty from here on.
    dlg->RootNode()->AppendChild(std::move(filler));
    dlg->UpdateStatusBar(nullptr);
    QCOMPARE(dlg->PaneText(4), "512 B");
    QCOMPARE(dlg->ShowFreeSpace(false), 512.0);
  }

  void RefusedActivityLogEndsTheWindow() {
    Fixture f;
    QVERIFY(f.store.Ok());
    RefusingLog refusing;
    CTovekDlg* dlg = f.Open(&refusing);
    QCOMPARE(dlg->Initialise(), -1);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(2614)}));
    QCOMPARE(f.messages.shown.front().icon, QMessageBox::Critical);
    // A dialog that was never ended has the result Rejected, so Accepted shows that the window was
    // really closed by the refusal. The mirror has to be gone by then too.
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
  }

  void EnterIsSwallowedAndEscapeCloses() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "a"));
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    dlg->List()->setFocus();
    dlg->List()->item(0)->setSelected(true);
    // A dialog normally passes Enter on to its default button, and here the selected file could
    // also start an export. Both are ruled out, with the key sent to the list and to a button.
    QTest::keyClick(dlg->List(), Qt::Key_Return);
    QTest::keyClick(dlg->BackButton(), Qt::Key_Enter);
    QVERIFY(dlg->isVisible());
    QVERIFY(f.messages.shown.isEmpty());  // no export question either
    QTest::keyClick(dlg->List(), Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    // Escape takes the rejecting way out, and the mirror must be removed there just as after an
    // accepted end.
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
  }

  void SizeChangeStretchesTheViews() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    dlg->resize(1100, 800);
    // The window system may deliver the new size later, so the test waits for it before it reads
    // any geometry.
    QTRY_COMPARE(dlg->Client()->width(), 1100);
    const int w = dlg->Client()->width(), h = dlg->Client()->height();
    const QRect list = dlg->List()->geometry(), tree = dlg->Tree()->geometry();
    // The list ends 3 pixels from the right edge and both views stop 20 above the bottom, where
    // the status bar lies. At a width of 1100 the list ends at 1097 and the first pane is 550
    // wide. The tree keeps its 214 and only grows in height.
    QCOMPARE(list.x() + list.width(), w - 3);
    QCOMPARE(list.y() + list.height(), h - 20);
    QCOMPARE(tree.y() + tree.height(), h - 20);
    QCOMPARE(tree.width(), 214);
    const QWidget* status = dlg->Client()->findChild<QWidget*>("statusBar");
    QCOMPARE(status->geometry(), QRect(0, h - 20, w, 20));
    QCOMPARE(dlg->Client()->findChild<QWidget*>("pane0")->width(), w / 2);
  }

  void LanguageSwitchRelabelsAndSwapsTheMenu() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Menu 167 is the English one and 160 the Chinese one.
    QCOMPARE(dlg->MenuId(), 167);
    dlg->OnCommand(cmd::kChinese);
    QCOMPARE(f.language.Contents(), QByteArray("chinese"));
    QCOMPARE(dlg->MenuId(), 160);
    QCOMPARE(dlg->windowTitle(), f.Text(34101));  // Text() now reads Chinese
    // Checked besides the title because buttons have labels of their own, which a switch must
    // renew while the window stays open.
    QCOMPARE(dlg->BackButton()->text(), f.Text(36401));
    QVERIFY(dlg->isVisible());
    const QString chinese_title = dlg->windowTitle();
    dlg->OnCommand(cmd::kEnglish);
    QCOMPARE(f.language.Contents(), QByteArray("english"));
    QCOMPARE(dlg->MenuId(), 167);
    QCOMPARE(dlg->windowTitle(), f.Text(34101));
    // Makes sure the titles really differ; comparing each with its own text would also pass if
    // both languages gave the same one.
    QVERIFY(dlg->windowTitle() != chinese_title);
  }

  void WithoutALanguageFileThereIsNoMenuBar() {
    // The parts are set up one by one because the fixture always brings an English language file
    // with it.
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.File(kRootIndex, "a.txt", "a"));
    LanguageSandbox no_language(nullptr, /*with_datas=*/false);
    FakeDiskLibrary disks;
    CTovekDlg dlg(&store.Engine(), &disks, SelectedDisk{store.Image(), "H:"}, nullptr,
                  store.MirrorBase());
    QCOMPARE(dlg.Initialise(), 1);
    dlg.show();
    QCOMPARE(dlg.Language().Type(), 0);
    QCOMPARE(dlg.MenuId(), 0);
    QVERIFY(!dlg.MenuBar()->isVisible());
    // No menu to show: the right click only acts as a click.
    dlg.List()->item(0)->setSelected(true);
    // Emitting the signal stands for the right click. Had a menu been opened, the call would have
    // waited for it to close.
    emit dlg.List()->customContextMenuRequested(QPoint(1, 1));
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(dlg.PaneText(1), "a.txt");
  }

  void MenusCarryTheirCommandsAndUnbuiltOnesStayDisabled() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    const QList<QAction*> tops = dlg->MenuBar()->actions();
    QCOMPARE(tops.size(), 4);
    QList<int> file_ops;
    for (QAction* a : tops[0]->menu()->actions()) file_ops << a->data().toInt();
    // Each action carries its command number as data, so the menu can be checked without depending
    // on its wording or language.
    QCOMPARE(file_ops, QList<int>({cmd::kRefresh, cmd::kExport}));
    // Export and the whole-disk export have their handlers from the start.
    QVERIFY(tops[0]->menu()->actions()[1]->isEnabled());
    QVERIFY(tops[1]->menu()->actions()[0]->isEnabled());
    QVERIFY(dlg->ExportButton()->isEnabled());

    int exports = 0;
    // The new handler replaces the built-in export, which would have opened dialogs. The menu
    // entry and the button both lead to it, so one use of each makes two calls.
    dlg->SetCommandHandler(cmd::kExport, [&exports] { ++exports; });
    QVERIFY(dlg->ExportButton()->isEnabled());
    QVERIFY(tops[0]->menu()->actions()[1]->isEnabled());
    tops[0]->menu()->actions()[1]->trigger();
    QTest::mouseClick(dlg->ExportButton(), Qt::LeftButton);
    QCOMPARE(exports, 2);
  }

  void RebuildReturnsToTheRootWithTheStoresState() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int a = f.store.Folder(kRootIndex, "A");
    QVERIFY(a > 0);
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    DoubleClickListItem(dlg, "A");
    QVERIFY(dlg->BackButton()->isEnabled());
    // The store changes behind the views; a stray mirror file goes away.
    QVERIFY(f.store.Folder(kRootIndex, "B") > 0);
    QVERIFY(f.store.Folder(a, "Inside") > 0);
    // The current folder is A, so the stray directory is made in A's mirror, where the last check
    // looks for it.
    QVERIFY(QDir(dlg->LocalFolder()).mkdir("Stray"));
    // Reads the store again and builds the mirror anew, so both additions appear and what the
    // store does not know is dropped. Nodes and tree items fetched before this call must not be
    // used after it.
    dlg->RebuildStoreView(f.store.MirrorBase() + "/disk.img");
    QCOMPARE(dlg->DisplayPath(), "H:");
    QCOMPARE(dlg->CurrentNode(), dlg->RootNode());
    QVERIFY(!dlg->BackButton()->isEnabled());
    QCOMPARE(dlg->CurrentItem(), dlg->RootItem());
    QCOMPARE(dlg->ListNames(), QStringList({"B", "A"}));
    QCOMPARE(ChildTexts(ChildItem(dlg->RootItem(), "A")), QStringList({"Inside"}));
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase() + "/disk.img/A/Stray"));
  }

  void ContextMenusArePopUpsZeroAndOne() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "abc"));
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    QList<QList<int>> menus;
    // Opening the menu blocks the caller, so this has to be queued beforehand and then runs inside
    // the menu's own event loop. It notes the command numbers and closes the menu, which lets the
    // caller go on.
    auto close_popup = [&menus] {
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QList<int> ids;
      for (QAction* action : menu->actions()) ids << action->data().toInt();
      menus << ids;
      menu->close();
    };
    QListWidgetItem* item = dlg->List()->item(0);
    item->setSelected(true);
    QTimer::singleShot(0, close_popup);
    emit dlg->List()->customContextMenuRequested(dlg->List()->visualItemRect(item).center());
    QCOMPARE(dlg->PaneText(1), "a.txt");  // then as a click
    QTimer::singleShot(0, close_popup);
    emit dlg->Tree()->customContextMenuRequested(QPoint(5, 5));
    // The list's menu came first and the tree's second, so the order of the result also shows
    // which view opens which menu.
    QCOMPARE(menus, QList<QList<int>>({{cmd::kRefresh, cmd::kExport}, {cmd::kWholeExport}}));
  }

  void AboutIsInTheHelpMenuAndTheWindowMenu() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // One acceptance for each of the two ways to the dialog. Every trigger below waits until the
    // driver has closed it.
    ModalDriver about("CAboutDlg", {ModalDriver::Accept(), ModalDriver::Accept()});
    QAction* help_about = dlg->MenuBar()->actions()[3]->menu()->actions()[0];
    QCOMPARE(help_about->data().toInt(), cmd::kAbout);
    help_about->trigger();
    QCOMPARE(about.handled, 1);
    // The window's own menu (right click on its background) has it too.
    QTimer::singleShot(0, [] {
      // Queued before the event is sent, as sending it does not return while the menu is open. The
      // lambda picks the only entry, which brings up the dialog for the driver, and then closes
      // the menu.
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QCOMPARE(menu->actions().size(), 1);
      menu->actions()[0]->trigger();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 10),
                            dlg->Client()->mapToGlobal(QPoint(400, 10)));
    QApplication::sendEvent(dlg->Client(), &event);
    QCOMPARE(about.handled, 2);
  }

  void AFailedSaveAtTheEndIsTold() {
    tovek::TestEnv env;
    // The fixture has to come after the environment, which the store uses again for the save at
    // the end.
    Fixture f(&env);
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    // Something to save: a save with no changes writes nothing.
    QVERIFY(f.store.Folder(kRootIndex, "new") > 0);
    // Armed only now, after the store has been filled, so that the first write to fail is the one
    // made by the closing save.
    env.FailWrite(1);
    dlg->done(QDialog::Accepted);
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(61004)}));
    QCOMPARE(f.messages.shown.front().icon, QMessageBox::Critical);
    // The mirror is removed even when the save fails; only the message tells the user of the loss.
    QVERIFY(!QFileInfo::exists(f.store.MirrorBase()));
  }

  void ShowRequestBringsAHiddenWindowBack() {
    Fixture f;
    QVERIFY(f.store.Ok());
    CTovekDlg* dlg = f.Open();
    QCOMPARE(dlg->Initialise(), 1);
    dlg->show();
    // Hiding does not end the dialog, so the window still has its state and the request only has
    // to show it again.
    dlg->hide();
    dlg->OnShowRequest();
    QVERIFY(dlg->isVisible());
  }
};

TOVEK_GUI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
