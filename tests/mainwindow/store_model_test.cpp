// The main window's item model on a real store: its rows and roles, the
// folder-only tree model over it, and how it follows the browser's changes
// (new folder, rename, an import into a folder, a rebuild) by itself.
// QAbstractItemModelTester watches both models through every change.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "tests/support/MainWindowSupport.h"
#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreModel.h"
#include "store/EntryNode.h"
#include "store/LocalFolder.h"
#include "store/StoreFormat.h"
#include "widgets/MirrorPaths.h"

using tovek::FolderTreeModel;
using tovek::StoreBrowser;
using tovek::StoreModel;

namespace {

// A browser with its mirror built, and both models over it, watched.
struct Models {
  explicit Models(TestStore& store)
      : browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()), "H:") {
    built = browser.BuildMirror() == 1;
    model = std::make_unique<StoreModel>(&browser);
    tree = std::make_unique<FolderTreeModel>(model.get());
    model_tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    tree_tester = std::make_unique<QAbstractItemModelTester>(
        tree.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  QString Root() const { return browser.Location().MirrorRoot(); }

  StoreBrowser browser;
  bool built = false;
  std::unique_ptr<StoreModel> model;
  std::unique_ptr<FolderTreeModel> tree;
  std::unique_ptr<QAbstractItemModelTester> model_tester;
  std::unique_ptr<QAbstractItemModelTester> tree_tester;
};

QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList names;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    names << model.index(row, 0, parent).data().toString();
  }
  return names;
}

}  // namespace

class StoreModelTest : public QObject {
  Q_OBJECT

 private slots:
  void RowsRolesAndTheFolderTree() {
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.File(tovek::kRootIndex, "b.txt", "bb"));
    const int y = store.Folder(tovek::kRootIndex, "Y");
    QVERIFY(y > 0);
    QVERIFY(store.File(tovek::kRootIndex, "a.txt", "a"));
    QVERIFY(store.Folder(tovek::kRootIndex, "X") > 0);
    QVERIFY(store.Folder(y, "Inner") > 0);
    QVERIFY(store.File(y, "deep.txt", "d"));
    Models m(store);
    QVERIFY(m.built);

    // One drive row at the top, named by the drive.
    QCOMPARE(m.model->rowCount(), 1);
    const QModelIndex drive = m.model->RootIndex();
    QCOMPARE(drive.data().toString(), "H:");
    QVERIFY(StoreModel::IsFolder(drive));
    QCOMPARE(drive.data(StoreModel::kLocalPathRole).toString(), m.Root());
    QVERIFY(!(m.model->flags(drive) & Qt::ItemIsEditable));

    // The list's order: folders reversed, then files.
    QCOMPARE(Names(*m.model, drive), QStringList({"Y", "X", "a.txt", "b.txt"}));
    const QModelIndex y_row = m.model->index(0, 0, drive);
    const QModelIndex a_row = m.model->index(2, 0, drive);
    QVERIFY(StoreModel::IsFolder(y_row));
    QVERIFY(!StoreModel::IsFolder(a_row));
    QCOMPARE(y_row.data(StoreModel::kLocalPathRole).toString(), m.Root() + "/Y");
    QCOMPARE(a_row.data(StoreModel::kLocalPathRole).toString(), m.Root() + "/a.txt");
    QVERIFY(!y_row.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!a_row.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(m.model->flags(a_row) & Qt::ItemIsEditable);
    QCOMPARE(Names(*m.model, y_row), QStringList({"Inner", "deep.txt"}));
    QCOMPARE(m.model->rowCount(a_row), 0);

    // Places, paths and rows find each other.
    QCOMPARE(m.model->FolderIndex({"Y", "Inner"}).data().toString(), "Inner");
    QCOMPARE(m.model->Components(m.model->FolderIndex({"Y", "Inner"})),
             QStringList({"Y", "Inner"}));
    QCOMPARE(m.model->FolderIndex({}), drive);
    QVERIFY(!m.model->FolderIndex({"missing"}).isValid());
    QVERIFY(!m.model->FolderIndex({"a.txt"}).isValid());  // a file is no folder
    QCOMPARE(m.model->IndexOfPath(m.Root() + "/Y/deep.txt").data().toString(), "deep.txt");
    QVERIFY(!m.model->IndexOfPath(m.Root() + "/Y/none").isValid());
    QVERIFY(!m.model->IndexOfPath("/elsewhere/Y").isValid());

    // The tree: folders only, in listing order, the drive with its icon.
    const QModelIndex tree_drive = m.tree->index(0, 0);
    QCOMPARE(tree_drive.data().toString(), "H:");
    QCOMPARE(Names(*m.tree, tree_drive), QStringList({"X", "Y"}));
    const QModelIndex tree_y = m.tree->index(1, 0, tree_drive);
    QCOMPARE(Names(*m.tree, tree_y), QStringList({"Inner"}));
    QVERIFY(!tree_y.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!tree_drive.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(m.tree->mapToSource(tree_y), y_row);
  }

  void AnEmptyOrMissingMirrorGivesTheDriveRowAlone() {
    TestStore store;
    QVERIFY(store.Ok());
    Models m(store);
    QCOMPARE(m.model->rowCount(), 1);
    QCOMPARE(m.model->rowCount(m.model->RootIndex()), 0);
    QVERIFY(m.browser.WipeMirror());
    m.model->Reload();
    QCOMPARE(m.model->rowCount(), 1);
    QCOMPARE(m.model->rowCount(m.model->RootIndex()), 0);
  }

  // Each change the browser makes reaches the model without a call to it.
  void NewFolderAndRenameReachTheModel() {
    TestStore store;
    QVERIFY(store.Ok());
    const int a = store.Folder(tovek::kRootIndex, "A");
    QVERIFY(store.Folder(a, "Older") > 0);
    QVERIFY(store.File(a, "note.txt", "n"));
    Models m(store);
    QCOMPARE(m.browser.OpenFolder({"A"}), 1);
    const QPersistentModelIndex folder = m.model->FolderIndex({"A"});
    QSignalSpy inserted(m.model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(m.model.get(), &QAbstractItemModel::modelReset);

    QString reason;
    tovek::EntryNode* node = nullptr;
    QCOMPARE(m.browser.CreateFolder("Fresh", &reason, &node), StoreBrowser::NewFolder::kCreated);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(reset.size(), 0);
    // On top of the list, after its sisters in the tree.
    QCOMPARE(Names(*m.model, folder), QStringList({"Fresh", "Older", "note.txt"}));
    const QModelIndex tree_a = m.tree->mapFromSource(folder);
    QCOMPARE(Names(*m.tree, tree_a), QStringList({"Older", "Fresh"}));
    QCOMPARE(m.model->index(0, 0, folder).data(StoreModel::kLocalPathRole).toString(),
             m.Root() + "/A/Fresh");

    // A rename in place renames the one row; the rows stay where they are.
    QSignalSpy changed(m.model.get(), &QAbstractItemModel::dataChanged);
    QCOMPARE(m.browser.RenameEntry("Older", "Elder", &reason), StoreBrowser::Rename::kRenamed);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(Names(*m.model, folder), QStringList({"Fresh", "Elder", "note.txt"}));
    QCOMPARE(Names(*m.tree, tree_a), QStringList({"Elder", "Fresh"}));
    QCOMPARE(reset.size(), 0);
  }

  // What an import does: the folder's nodes and mirror made again from
  // the store, then the browser told.  The folder's own row stays (a view
  // keeps it expanded); its rows are listed again.
  void AnImportIntoAFolderListsThatFolderAgain() {
    TestStore store;
    QVERIFY(store.Ok());
    const int a = store.Folder(tovek::kRootIndex, "A");
    QVERIFY(store.File(a, "old.txt", "o"));
    QVERIFY(store.Folder(tovek::kRootIndex, "B") > 0);
    Models m(store);
    const QPersistentModelIndex folder = m.model->FolderIndex({"A"});
    const QPersistentModelIndex other = m.model->FolderIndex({"B"});
    QSignalSpy reset(m.model.get(), &QAbstractItemModel::modelReset);
    const QPersistentModelIndex drive = m.model->RootIndex();
    QCOMPARE(folder.data(StoreModel::kSizeRole).toLongLong(), 1);
    QCOMPARE(drive.data(StoreModel::kSizeRole).toLongLong(), 1);
    QSignalSpy changed(m.model.get(), &QAbstractItemModel::dataChanged);

    QVERIFY(store.File(a, "new.txt", "nn"));
    QVERIFY(store.Folder(a, "Sub") > 0);
    tovek::EntryNode* node = m.browser.ChildNode("A");
    QVERIFY(node != nullptr);
    tovek::FreeNodeChildren(node);
    QVERIFY(tovek::DeleteLocalTree(tovek::Env::Default(), node->path).ok());
    store.Engine().BuildEntryTree(node->path, node->index, node, 0);
    m.browser.FolderRebuilt(node);

    QCOMPARE(reset.size(), 0);
    QVERIFY(folder.isValid());
    QVERIFY(other.isValid());
    QCOMPARE(Names(*m.model, folder), QStringList({"Sub", "new.txt", "old.txt"}));
    QCOMPARE(Names(*m.tree, m.tree->mapFromSource(folder)), QStringList({"Sub"}));
    // The folder's total and count, and the totals above it, follow; the
    // views hear of the drive row's size cell.
    QCOMPARE(folder.data(StoreModel::kSizeRole).toLongLong(), 3);
    QCOMPARE(folder.data(StoreModel::kEntryCountRole).toInt(), 3);
    QCOMPARE(drive.data(StoreModel::kSizeRole).toLongLong(), 3);
    bool drive_told = false;
    for (const QList<QVariant>& args : changed) {
      const QModelIndex from = args.at(0).toModelIndex();
      drive_told = drive_told || (from.row() == drive.row() && from.parent() == drive.parent() &&
                                  from.column() == StoreModel::kSizeColumn);
    }
    QVERIFY(drive_told);
  }

  // A rebuild (after a delete) makes the whole model again from the store,
  // and a stray mirror entry is gone with the old mirror.
  void ARebuildResetsTheModelToTheStore() {
    TestStore store;
    QVERIFY(store.Ok());
    const int a = store.Folder(tovek::kRootIndex, "A");
    QVERIFY(a > 0);
    Models m(store);
    QVERIFY(QDir(m.Root() + "/A").mkdir("Stray"));
    m.model->ReloadFolder(m.Root() + "/A");
    QCOMPARE(Names(*m.model, m.model->FolderIndex({"A"})), QStringList({"Stray"}));
    QVERIFY(store.Folder(tovek::kRootIndex, "B") > 0);
    QSignalSpy reset(m.model.get(), &QAbstractItemModel::modelReset);
    QCOMPARE(m.browser.RebuildMirror(), 1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(Names(*m.model, m.model->RootIndex()), QStringList({"B", "A"}));
    QCOMPARE(m.model->rowCount(m.model->FolderIndex({"A"})), 0);
    QCOMPARE(Names(*m.tree, m.tree->index(0, 0)), QStringList({"A", "B"}));
  }

  // An edited name is handed on, not applied: the row keeps its name
  // until the browser has renamed the entry.
  void AnEditIsHandedOnNotApplied() {
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.File(tovek::kRootIndex, "old.txt", "o"));
    Models m(store);
    QSignalSpy asked(m.model.get(), &StoreModel::RenameRequested);
    const QModelIndex row = m.model->index(0, 0, m.model->RootIndex());
    QVERIFY(!m.model->setData(row, "new.txt"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.front().at(0).value<QModelIndex>(), row);
    QCOMPARE(asked.front().at(1).toString(), "new.txt");
    QCOMPARE(row.data().toString(), "old.txt");
    // The drive row is never renamed, and other roles are not edits.
    QVERIFY(!m.model->setData(m.model->RootIndex(), "X:"));
    QVERIFY(!m.model->setData(row, "x", Qt::DecorationRole));
    QCOMPARE(asked.size(), 1);
  }

  void SelectedNamesComeInRowOrder() {
    TestStore store;
    QVERIFY(store.Ok());
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      QVERIFY(store.File(tovek::kRootIndex, name, "x"));
    }
    Models m(store);
    QItemSelectionModel selection(m.model.get());
    QCOMPARE(tovek::SelectedEntryNames(&selection), QStringList());
    const QModelIndex drive = m.model->RootIndex();
    selection.select(m.model->index(2, 0, drive), QItemSelectionModel::Select);
    selection.select(m.model->index(0, 0, drive), QItemSelectionModel::Select);
    QCOMPARE(tovek::SelectedEntryNames(&selection), QStringList({"a.txt", "c.txt"}));
    QCOMPARE(tovek::SelectedEntryNames(nullptr), QStringList());
  }
};

QTEST_MAIN(StoreModelTest)
#include "store_model_test.moc"
