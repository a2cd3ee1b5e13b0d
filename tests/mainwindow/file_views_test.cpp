// The file list's two views (icons and details) over one sorting,
// filtering model, the filter field and Find in disk, in the main window
// on a real store: sorting by each column both ways and the choice kept
// for the next window; the commands on the selection through either view;
// filter and find on a full store; the commands on find results.
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <optional>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "mainwindow/EntryCommands.h"
#include "mainwindow/EntryListModel.h"
#include "mainwindow/ExportCommands.h"
#include "mainwindow/FileViews.h"
#include "mainwindow/FindDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/StoreModel.h"
#include "store/StoreFormat.h"
#include "widgets/TextIds.h"

using tovek::kRootIndex;
using tovek::MainWindow;
using tovek::SelectedDisk;
using tovek::StoreModel;

namespace {

// Members are destroyed in reverse order, so the window goes before the message log, the disk
// library and the store whose addresses it was given. Keep dlg last.
struct Fixture {
  LanguageSandbox language{"english"};
  TestStore store{nullptr, 16 << 20};
  FakeDiskLibrary disks;
  MessageLog messages;
  std::unique_ptr<MainWindow> dlg;

  // Builds a window on the fixture's store and shows it once Initialise returns 1. On any other
  // result the caller gets null while dlg still holds the window, unshown. The pointer returned is
  // borrowed: it dangles after dlg.reset(). A test that wants a second window resets the first one
  // before calling this again.
  MainWindow* Open() {
    dlg = std::make_unique<MainWindow>(&store.Engine(), &disks, SelectedDisk{store.Image(), "H:"},
                                       nullptr, store.MirrorBase());
    if (dlg->Initialise() != 1) return nullptr;
    dlg->show();
    return dlg.get();
  }
};

// root { Beta/ { x (2 bytes), y (3 bytes) }, alpha/ { big (100 bytes) },
//        a.txt (30 bytes), B (1000 bytes), c.pdf (7 bytes) }: every column
// orders these differently.
void FillSortStore(TestStore& store) {
  const int beta = store.Folder(kRootIndex, "Beta");
  const int alpha = store.Folder(kRootIndex, "alpha");
  // QVERIFY returns only from the function it stands in. A failure here is recorded, but the
  // calling test goes on with a partly filled store.
  QVERIFY(beta > 0 && alpha > 0);
  QVERIFY(store.File(beta, "x", "xx"));
  QVERIFY(store.File(beta, "y", "yyy"));
  // The sizes are picked so that folder totals and file sizes disagree with the name order: Beta
  // totals 2 + 3 = 5 bytes and alpha 100, while a.txt has 30, B 1000 and c.pdf 7.
  QVERIFY(store.File(alpha, "big", QByteArray(100, 'b')));
  QVERIFY(store.File(kRootIndex, "a.txt", QByteArray(30, 'a')));
  QVERIFY(store.File(kRootIndex, "B", QByteArray(1000, 'B')));
  QVERIFY(store.File(kRootIndex, "c.pdf", QByteArray(7, 'c')));
}

// Every record of the table taken (12,286 entries): 286 folders at the
// root ("folder-00000", ...), each holding the next 42 entries as folders
// named like files ("report-00001.txt", ...).
void FillFullStore(TestStore& store) {
  // The root is only a starting value. The first pass (made = 0) creates a top folder and replaces
  // it before any report needs a parent.
  int folder = kRootIndex;
  for (int made = 0; made < tovek::kRecordCount - 2; ++made) {
    // Each group of 43 is one top folder and the reports after it. The last group starts at 285 *
    // 43 = 12255 and is cut short: it ends with report-12285, so it holds 30 reports and not 42.
    // The find test relies on that end.
    const bool top = made % 43 == 0;
    // The numbers are padded to five digits, so 43 becomes folder-00043 and a typed prefix such as
    // 1225 stands for the same range of numbers in each name.
    const QString name = top ? QStringLiteral("folder-%1").arg(made, 5, 10, QChar('0'))
                             : QStringLiteral("report-%1.txt").arg(made, 5, 10, QChar('0'));
    const int index = store.Folder(top ? kRootIndex : folder, name);
    QVERIFY2(index > 0, qPrintable(name));
    if (top) folder = index;
  }
}

// The names the details view shows, in its order.
QStringList DetailsNames(const MainWindow* dlg) {
  QStringList names;
  const QTreeView* details = dlg->Views()->Details();
  // Rows are counted under the view's root index, which limits them to the open folder, and read
  // through the view's own model, so sorting and filtering are already applied.
  for (int row = 0; row < details->model()->rowCount(details->rootIndex()); ++row) {
    names << details->model()->index(row, 0, details->rootIndex()).data().toString();
  }
  return names;
}

// Clicks the middle of a column's header, away from the section edges, where a press would resize
// the column. The position comes from the laid-out header, so callers wait until the window is
// exposed or active first.
void ClickHeader(QTreeView* details, int column) {
  QHeaderView* header = details->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Selects the row of a name in the details view by a click on it.
void ClickDetailsRow(MainWindow* dlg, const QString& name, Qt::KeyboardModifiers keys = {}) {
  // The index comes from ListRow and is used directly in the details view, which works because
  // both views share one model. Without modifiers the click replaces the selection; with Control
  // it adds the row to it.
  QTreeView* details = dlg->Views()->Details();
  const QModelIndex row = ListRow(dlg, name);
  QVERIFY2(row.isValid(), qPrintable(name));
  // Scrolling comes first because visualRect is in viewport coordinates: for a row out of sight,
  // its centre would lie outside the viewport and the click would miss.
  details->scrollTo(row);
  QTest::mouseClick(details->viewport(), Qt::LeftButton, keys, details->visualRect(row).center());
}

// Gives the text of column 0 for each match, in row order, so a position in this list is also the
// row number that SelectResultRow takes.
QStringList ResultPaths(const tovek::FindDialog* find) {
  QStringList paths;
  const QAbstractItemModel* model = find->Results()->model();
  for (int row = 0; row < model->rowCount(); ++row) paths << model->index(row, 0).data().toString();
  return paths;
}

// Adds the match in this row to the find window's selection.
void SelectResultRow(tovek::FindDialog* find, int row) {
  // Select without Clear keeps what is already selected, which lets tests build up a selection
  // over several calls. Rows widens it from the one cell to the whole line.
  find->Results()->selectionModel()->select(find->Results()->model()->index(row, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
}

// Makes the match with this path the only one selected. A path that is not among the results gives
// -1 from indexOf and fails here, before the old selection is cleared.
void SelectResult(tovek::FindDialog* find, const QString& path) {
  const int row = ResultPaths(find).indexOf(path);
  QVERIFY2(row >= 0, qPrintable(path));
  find->Results()->clearSelection();
  SelectResultRow(find, row);
}

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row of it.
// Each test makes its own Fixture, so no store or window passes from one to the next.
class FileViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void SortsByEachColumnBothWays_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("order");
    // Folders stay first either way.
    QTest::newRow("name up") << 0 << 1 << QStringList{"alpha", "Beta", "a.txt", "B", "c.pdf"};
    // Names compare without regard to case: by character code B would come before a.txt, and Beta
    // before alpha going up. Going down reverses folders and files each within their own group.
    QTest::newRow("name down") << 0 << 2 << QStringList{"Beta", "alpha", "c.pdf", "B", "a.txt"};
    // Folders are ordered by what they hold, 5 bytes before 100, and files by their own size: 7,
    // 30, 1000.
    QTest::newRow("size up") << 1 << 1 << QStringList{"Beta", "alpha", "c.pdf", "a.txt", "B"};
    QTest::newRow("size down") << 1 << 2 << QStringList{"alpha", "Beta", "B", "a.txt", "c.pdf"};
    // The two folders tie on kind and fall back to the name. Among the files, B has no extension
    // and comes first, then pdf, then txt.
    QTest::newRow("kind up") << 2 << 1 << QStringList{"alpha", "Beta", "B", "c.pdf", "a.txt"};
    // The tie between the folders is turned round as well, so Beta now precedes alpha.
    QTest::newRow("kind down") << 2 << 2 << QStringList{"Beta", "alpha", "a.txt", "c.pdf", "B"};
    // alpha holds one entry and Beta two. Files have no count, so they all tie and are ordered by
    // name.
    QTest::newRow("entries up") << 3 << 1 << QStringList{"alpha", "Beta", "a.txt", "B", "c.pdf"};
    QTest::newRow("entries down") << 3 << 2 << QStringList{"Beta", "alpha", "c.pdf", "B", "a.txt"};
    // A third click gives the store's own order back.
    QTest::newRow("size, third click")
        << 1 << 3 << QStringList{"Beta", "alpha", "a.txt", "B", "c.pdf"};
  }
  void SortsByEachColumnBothWays() {
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, order);
    Fixture f;
    QVERIFY(f.store.Ok());
    FillSortStore(f.store);
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    // Unsorted at first: the store's order.
    QCOMPARE(ListNames(dlg), QStringList({"Beta", "alpha", "a.txt", "B", "c.pdf"}));
    dlg->Views()->ShowDetails(true);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // Clicks on one header step through ascending, descending and unsorted, so the number of
    // clicks selects the state under test.
    for (int i = 0; i < clicks; ++i) ClickHeader(dlg->Views()->Details(), column);
    QCOMPARE(DetailsNames(dlg), order);
    // The icon view shows the same order.
    QCOMPARE(ListNames(dlg), order);
  }

  void DetailsColumnsSayWhatEachEntryIs_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("beta");
    QTest::addColumn<QStringList>("text_file");
    QTest::addColumn<QStringList>("plain_file");
    QTest::addColumn<QString>("entries_header");
    // Each list holds the cells after the name: size, kind, entries. Beta's 5 B is the sum of its
    // two files and 2 is their count; a file's entries cell is empty.
    QTest::newRow("english") << QByteArray("english") << QStringList{"5 B", "Folder", "2"}
                             << QStringList{"30 B", "TXT file", ""}
                             << QStringList{"1000 B", "File", ""} << "Entries";
    QTest::newRow("chinese") << QByteArray("chinese")
                             << QStringList{"5 B", QString::fromUtf8("文件夹"), "2"}
                             << QStringList{"30 B", QString::fromUtf8("TXT 文件"), ""}
                             << QStringList{"1000 B", QString::fromUtf8("文件"), ""}
                             << QString::fromUtf8("项数");
  }
  void DetailsColumnsSayWhatEachEntryIs() {
    QFETCH(QByteArray, language);
    QFETCH(QStringList, beta);
    QFETCH(QStringList, text_file);
    QFETCH(QStringList, plain_file);
    QFETCH(QString, entries_header);
    Fixture f;
    // Declared after the fixture, which has already set up English, so that this row's language is
    // the one in force when the window is opened.
    LanguageSandbox sandbox(language.constData());
    QVERIFY(f.store.Ok());
    FillSortStore(f.store);
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    const QAbstractItemModel* model = dlg->Views()->Details()->model();
    const QModelIndex root = dlg->Views()->Details()->rootIndex();
    // Collects a row's texts from column 1 on, as column 0 is the name used to find it. Only the
    // row number is taken from ListRow; the cells are read under the details view's root.
    const auto cells = [&](const QString& name) {
      const int row = ListRow(dlg, name).row();
      QStringList texts;
      for (int column = 1; column < StoreModel::kColumnCount; ++column) {
        texts << model->index(row, column, root).data().toString();
      }
      return texts;
    };
    QCOMPARE(cells("Beta"), beta);
    QCOMPARE(cells("a.txt"), text_file);
    QCOMPARE(cells("B"), plain_file);
    QCOMPARE(model->headerData(StoreModel::kEntriesColumn, Qt::Horizontal).toString(),
             entries_header);
  }

  void ViewAndOrderAreRememberedForTheNextWindow() {
    Fixture f;
    QVERIFY(f.store.Ok());
    FillSortStore(f.store);
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    QVERIFY(!dlg->Views()->ShowingDetails());
    // Key shortcuts reach only an active window, so the test waits for activation before it sends
    // Ctrl+2.
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    QTest::keyClick(dlg, Qt::Key_2, Qt::ControlModifier);
    QVERIFY(dlg->Views()->ShowingDetails());
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    ClickHeader(dlg->Views()->Details(), StoreModel::kSizeColumn);
    ClickHeader(dlg->Views()->Details(), StoreModel::kSizeColumn);
    // The first window is destroyed before the second is built, so the second can know the view
    // and order only from what was kept outside the window.
    f.dlg.reset();

    dlg = f.Open();
    QVERIFY(dlg != nullptr);
    QVERIFY(dlg->Views()->ShowingDetails());
    const QHeaderView* header = dlg->Views()->Details()->header();
    // QCOMPARE needs both sides to be of one type, hence the cast of the enum value to int.
    QCOMPARE(header->sortIndicatorSection(), int(StoreModel::kSizeColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(DetailsNames(dlg), QStringList({"alpha", "Beta", "B", "a.txt", "c.pdf"}));

    // The store's order again and back to icons: that is kept too.
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // One click is enough: the restored descending order is the second state of the cycle, and the
    // next one is unsorted.
    ClickHeader(dlg->Views()->Details(), StoreModel::kSizeColumn);
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    QTest::keyClick(dlg, Qt::Key_1, Qt::ControlModifier);
    f.dlg.reset();
    dlg = f.Open();
    QVERIFY(dlg != nullptr);
    QVERIFY(!dlg->Views()->ShowingDetails());
    QCOMPARE(ListNames(dlg), QStringList({"Beta", "alpha", "a.txt", "B", "c.pdf"}));
  }

  // The commands take the entry the user picked in the sorted details
  // view, not the one at that row of the store's order.
  void SelectionCommandsWorkFromTheSortedDetailsView() {
    Fixture f;
    QVERIFY(f.store.Ok());
    FillSortStore(f.store);
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    dlg->Views()->ShowDetails(true);
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    ClickHeader(dlg->Views()->Details(), StoreModel::kNameColumn);
    ClickHeader(dlg->Views()->Details(), StoreModel::kNameColumn);  // Beta, alpha, c.pdf, B, a.txt
    QTreeView* details = dlg->Views()->Details();

    // In this order c.pdf is at row 2, where the store's order has a.txt. A command that used the
    // view's row number on the store would take the wrong entry.
    ClickDetailsRow(dlg, "c.pdf");
    QCOMPARE(dlg->PaneText(1), "c.pdf");
    ClickDetailsRow(dlg, "a.txt", Qt::ControlModifier);
    // The names come in the order of the view, not of the store, where a.txt precedes c.pdf.
    QCOMPARE(dlg->Exporter()->SelectedNames(), QStringList({"c.pdf", "a.txt"}));
    QCOMPARE(dlg->PaneText(1), LanguageText(tovek::kTextSelectedCount).arg(2));

    // Rename (F2) in the details view edits the entry picked.
    ClickDetailsRow(dlg, "B");
    QTest::keyClick(details, Qt::Key_F2);
    // F2 opens the editor inside the view and gives it the focus, so it is found through the focus
    // widget. The cast gives null if something else has the focus.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), "B");
    editor->setText("Bee");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(TestStore::Children(f.store.Engine(), kRootIndex),
                 QStringList({"Beta", "alpha", "a.txt", "Bee", "c.pdf"}));

    // Delete takes the picked entries.
    QStringList confirmed;
    // The callback stands in for the question, so no dialog blocks the test. It captures confirmed
    // by reference and must not be called after the test's locals are gone.
    dlg->Commands()->SetDeleteConfirm([&confirmed](QWidget*, QStringList* forms) {
      confirmed = *forms;
      return true;
    });
    // The save under the wait window took the activation away.
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    ClickDetailsRow(dlg, "alpha");
    QTest::keyClick(dlg->Views()->Details(), Qt::Key_Delete);
    QCOMPARE(confirmed, QStringList({"H:/alpha"}));
    QCOMPARE(TestStore::Children(f.store.Engine(), kRootIndex),
             QStringList({"Beta", "a.txt", "Bee", "c.pdf"}));

    // Ctrl+A and type-ahead in both views.
    for (bool in_details : {true, false}) {
      dlg->Views()->ShowDetails(in_details);
      QAbstractItemView* view = dlg->Views()->Active();
      view->setFocus();
      QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
      // Four entries are left after the delete. A row in the details view spans several columns,
      // yet its entry counts once.
      QCOMPARE(dlg->Exporter()->SelectedNames().size(), 4);
      // "be" fits both Beta and Bee; the third letter decides, and case does not matter.
      QTest::keyClicks(view, "bee");
      QTRY_COMPARE(view->currentIndex().siblingAtColumn(0).data().toString(), "Bee");
      // Keys arriving within the input interval are joined into one search, so waiting past it
      // keeps this round's letters out of the next.
      QTest::qWait(QApplication::keyboardInputInterval() + 50);
    }
  }

  // A drop on the details view imports into the open folder, as one on
  // the icon view does; the folder's size and count follow in its row.
  void ADropOnTheDetailsViewImportsIntoTheOpenFolder() {
    Fixture f;
    QVERIFY(f.store.Ok());
    FillSortStore(f.store);
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    QVERIFY(dlg->ShowEntries({"Beta"}, {"x"}));
    dlg->Views()->ShowDetails(true);
    QTemporaryDir local;
    QFile file(local.path() + "/dropped.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(20, 'd')), 20);
    // Closing writes the buffered 20 bytes to the file, so the import reads it complete.
    file.close();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file.fileName())});
    QWidget* viewport = dlg->Views()->Details()->viewport();
    // A point low in the viewport, away from the two rows at the top, so the drop is meant for the
    // open folder and not for an entry.
    const QPoint at(5, viewport->height() - 5);
    // The drag is played by events sent straight to the viewport. They carry only a pointer to
    // mime, which therefore has to outlive both.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(f.messages.Texts(), QStringList({LanguageText(tovek::kTextImportFinished)}));
    const int beta = TestStore::Child(f.store.Engine(), kRootIndex, "Beta");
    // Children gives the new file last, while the view below shows it first, so the two checks
    // need separate lists.
    QCOMPARE(TestStore::Children(f.store.Engine(), beta), QStringList({"x", "y", "dropped.txt"}));
    QCOMPARE(DetailsNames(dlg), QStringList({"dropped.txt", "x", "y"}));

    dlg->OnBack();
    const QModelIndex row = ListRow(dlg, "Beta");
    const QAbstractItemModel* model = dlg->Views()->Details()->model();
    // 5 bytes before the drop and 20 dropped make 25. The row is looked up after going back,
    // because only then is Beta in the open folder.
    QCOMPARE(model->index(row.row(), StoreModel::kSizeColumn, row.parent()).data().toString(),
             "25 B");
    QCOMPARE(model->index(row.row(), StoreModel::kEntriesColumn, row.parent()).data().toString(),
             "3");
  }

  void FilterAndFindOnAFullStore() {
    Fixture f;
    QVERIFY(f.store.Ok());
    FillFullStore(f.store);
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    QCOMPARE(ListNames(dlg).size(), 286);

    // Ctrl+F filters the open folder as the user types; Esc clears it.
    QTest::keyClick(dlg, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(dlg->Views()->Filter()->hasFocus());
    QTest::keyClicks(dlg->Views()->Filter(), "Folder-1225");
    // Of the numbers 12250 to 12259 only 12255 is a multiple of 43 and so names a top folder. The
    // capital F typed shows that the filter ignores case.
    QCOMPARE(ListNames(dlg), QStringList({"folder-12255"}));
    QTest::keyClick(dlg->Views()->Filter(), Qt::Key_Escape);
    // Escape closes a dialog by default; here the filter field has to take the key and leave the
    // window open.
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->Views()->Filter()->isVisible());
    QCOMPARE(ListNames(dlg).size(), 286);

    // Find in disk searches every folder.
    QTest::keyClick(dlg, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    tovek::FindDialog* find = dlg->Finder();
    QVERIFY(find != nullptr && find->isVisible());
    QTest::keyClicks(find->Field(), "report-1228");
    // The names run out at 12285, so six match instead of ten. The check retries because the
    // results may follow the typing with a delay.
    QTRY_COMPARE(ResultPaths(find),
                 QStringList(
                     {"H:/folder-12255/report-12280.txt", "H:/folder-12255/report-12281.txt",
                      "H:/folder-12255/report-12282.txt", "H:/folder-12255/report-12283.txt",
                      "H:/folder-12255/report-12284.txt", "H:/folder-12255/report-12285.txt"}));
    // The kind comes from the entry itself and not from its name: this .txt is a folder.
    QCOMPARE(find->Results()->model()->index(0, 2).data().toString(), "Folder");
    QCOMPARE(find->Count()->text(), LanguageText(tovek::kTextFindCount).arg(6));
    find->Search("folder-");
    // Only the top folders match, although each report has "folder-" in its path: the search looks
    // at names.
    QCOMPARE(find->Results()->model()->rowCount(), 286);
    find->Search("");
    // An empty search lists nothing, rather than everything.
    QCOMPARE(find->Results()->model()->rowCount(), 0);
    QVERIFY(f.messages.shown.isEmpty());
  }

  void FindResultCommandsActOnTheFoundEntries() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int docs = f.store.Folder(kRootIndex, "Docs");
    const int old = f.store.Folder(docs, "Old");
    QVERIFY(f.store.File(old, "plan.txt", "old plan"));
    QVERIFY(f.store.File(old, "plan-b.txt", "b"));
    QVERIFY(f.store.File(docs, "plan.txt", "new plan"));
    QVERIFY(f.store.File(kRootIndex, "notes.txt", "n"));
    MainWindow* dlg = f.Open();
    QVERIFY(dlg != nullptr);
    dlg->OnFindInDisk();
    tovek::FindDialog* find = dlg->Finder();
    find->Search("PLAN");
    // Upper-case PLAN finds the lower-case names, and plan.txt turns up in two folders, so that
    // the steps below can tell a path from a mere name.
    QCOMPARE(ResultPaths(find),
             QStringList({"H:/Docs/Old/plan.txt", "H:/Docs/Old/plan-b.txt", "H:/Docs/plan.txt"}));

    // Show in folder opens the entry's folder with it selected.
    SelectResult(find, "H:/Docs/Old/plan.txt");
    QTest::mouseClick(find->ShowButton(), Qt::LeftButton);
    QCOMPARE(DisplayPath(dlg), "H:/Docs/Old");
    QCOMPARE(dlg->Exporter()->SelectedNames(), QStringList({"plan.txt"}));
    QCOMPARE(dlg->PaneText(1), "plan.txt");

    // Export takes the found entry, not the one of that name elsewhere.
    QStringList listed;
    dlg->Exporter()->Flow().SetConfirmList(
        [&listed](QWidget*, const QString&, const QStringList& entries) {
          listed = entries;
          return std::optional<QStringList>();  // cancelled: nothing copied
        });
    SelectResult(find, "H:/Docs/plan.txt");
    QTest::mouseClick(find->ExportButton(), Qt::LeftButton);
    QCOMPARE(listed, QStringList({"H:/Docs/plan.txt"}));

    // Results of two folders: the commands wait for one folder's.
    SelectResultRow(find, 0);
    // This selection was added to the one made for the export, so it now spans Docs/Old and Docs.
    QVERIFY(!find->ExportButton()->isEnabled());
    QVERIFY(!find->DeleteButton()->isEnabled());
    QCOMPARE(find->Count()->text(), LanguageText(tovek::kTextFindOneFolder));

    // Delete removes the found entries, and the list follows.
    QStringList confirmed;
    dlg->Commands()->SetDeleteConfirm([&confirmed](QWidget*, QStringList* forms) {
      confirmed = *forms;
      return true;
    });
    // The mixed selection must go first, or Delete would stay disabled. Rows 0 and 1 are both in
    // Docs/Old.
    find->Results()->clearSelection();
    SelectResultRow(find, 0);
    SelectResultRow(find, 1);
    QTest::mouseClick(find->DeleteButton(), Qt::LeftButton);
    // In the list's order.
    QCOMPARE(confirmed, QStringList({"H:/Docs/Old/plan-b.txt", "H:/Docs/Old/plan.txt"}));
    QCOMPARE(TestStore::Children(f.store.Engine(), old), QStringList());
    // Old itself stays, now empty, and so does the plan.txt of Docs, which shares its name with a
    // deleted entry.
    QCOMPARE(TestStore::Children(f.store.Engine(), docs), QStringList({"Old", "plan.txt"}));
    // No new search is made: the open result list drops the deleted entries by itself.
    QCOMPARE(ResultPaths(find), QStringList({"H:/Docs/plan.txt"}));
  }
};

// Supplies the program's main for this test class. The moc output is included after it because a
// class with Q_OBJECT defined in a .cpp file needs its generated code in the same unit.
TOVEK_GUI_TEST_MAIN(FileViewsTest)
#include "file_views_test.moc"
