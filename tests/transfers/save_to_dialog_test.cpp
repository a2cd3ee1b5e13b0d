// The save-to dialog, the folder-name dialog and the single-instance
// hand-over of start-up.
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "widgets/FolderNameDialog.h"
#include "widgets/IconButton.h"
#include "app/TovekApp.h"
#include "transfers/SaveToDialog.h"
#include "widgets/TextIds.h"

namespace {

// QVERIFY returns only from this helper, so a failed open marks the running test as failed but its
// caller goes on. On success the file is left empty and is closed when f goes out of scope.
void Touch(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
}

// Loads the tables afresh at each call, so the answer follows the language file in force at that
// moment. A missing text becomes a visible placeholder, such as "<no text 7>" for id 7. Without
// it, a dialog with an empty title would compare equal to an empty lookup and the test would pass.
QString Text(int id) {
  LanguageResources lang;
  lang.Load();
  const QString text = lang.Text(id);
  return text.isEmpty() ? QStringLiteral("<no text %1>").arg(id) : text;
}

// Sends no mouse event: it selects the item with exactly this name and calls the dialog's own open
// step. When no item matches, the check ends only this helper, and the later comparisons in the
// test run on an unchanged dialog.
void DoubleClick(tovek::SaveToDialog* dlg, const QString& name) {
  const QList<QListWidgetItem*> items = dlg->FolderList()->findItems(name, Qt::MatchExactly);
  QVERIFY2(!items.isEmpty(), qPrintable("no item " + name));
  // Leaves the named item as the only selected one, whatever an earlier step of the test had
  // selected.
  dlg->FolderList()->clearSelection();
  items.front()->setSelected(true);
  dlg->OpenSelectedFolder();
}

}  // namespace

// The tests share tree_ and only read it once initTestCase has filled it. A test that creates
// folders, links or a socket makes a temporary folder of its own, so the listings expected from
// tree_ hold in whatever order the tests run.
class SaveToDialogTest : public QObject {
  Q_OBJECT

 private:
  // A member rather than a local, so that one English language file serves the whole run: the
  // dialogs and Text() must read the same language for their texts to compare equal.
  LanguageSandbox language_{"english"};
  QTemporaryDir tree_;

  // tree_: first/ (a drive root) holding Inner/, Zed/, b.txt, a.txt,
  // .hidden; second/ (another root) holding Other/.
  QString First() const { return tree_.path() + "/first"; }
  QString Second() const { return tree_.path() + "/second"; }

 private slots:
  // Qt Test runs this once before the other slots. The folders come first because Touch cannot
  // create a parent folder; mkpath makes first/ on its way to Inner/Deeper.
  void initTestCase() {
    QVERIFY(QDir().mkpath(First() + "/Inner/Deeper"));
    QVERIFY(QDir().mkpath(First() + "/Zed"));
    QVERIFY(QDir().mkpath(Second() + "/Other"));
    Touch(First() + "/b.txt");
    Touch(First() + "/a.txt");
    Touch(First() + "/.hidden");
  }

  void OpensOnTheFirstRootWithFoldersFirst() {
    tovek::SaveToDialog dlg({First(), Second()}, nullptr);
    QCOMPARE(dlg.DriveBox()->count(), 2);
    QCOMPARE(dlg.DriveBox()->itemText(0), First());
    QCOMPARE(dlg.DestinationField()->text(), First());
    // Folders precede files. Folders stand in descending name order (Zed, Inner) and files in
    // ascending order (a.txt, b.txt); .hidden is left out.
    QCOMPARE(dlg.ListNames(), QStringList({"Zed", "Inner", "a.txt", "b.txt"}));
    // The list already shows the root it was opened on, so there is nothing to go back to until a
    // folder has been opened.
    QVERIFY(!dlg.BackButton()->isEnabled());
    QCOMPARE(dlg.ViewMode(), 1);
    QCOMPARE(dlg.windowTitle(), Text(tovek::kTextSaveToCaption));
  }

  void ALinkToAFolderIsBrowsedAndHandedOverResolved() {
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.path() + "/elsewhere/Target"));
    QVERIFY(QDir().mkpath(root.path() + "/home"));
    // QFile::link takes the target first and the link's own path second.
    QVERIFY(QFile::link(root.path() + "/elsewhere", root.path() + "/home/shortcut"));
    tovek::SaveToDialog dlg({root.path() + "/home"}, nullptr);
    QCOMPARE(dlg.ListNames(), QStringList({"shortcut"}));
    DoubleClick(&dlg, "shortcut");
    // While browsing, the field keeps the path as it was walked, through the link; only accept()
    // turns it into the real one.
    QCOMPARE(dlg.DestinationField()->text(), root.path() + "/home/shortcut");
    QCOMPARE(dlg.ListNames(), QStringList({"Target"}));
    dlg.accept();
    // The chosen folder is handed over as the real folder, not the link.
    QCOMPARE(dlg.Destination(), QFileInfo(root.path() + "/elsewhere").canonicalFilePath());
  }

  // The box index and the dialog's mode number are separate values and must not be swapped: item 0
  // gives mode 1, item 1 gives mode 3, and item 2 gives mode 2.
  void ViewModesFilterFoldersAndFiles_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("folders and files") << 0 << 1 << QStringList({"Zed", "Inner", "a.txt", "b.txt"});
    QTest::newRow("folders only") << 1 << 3 << QStringList({"Zed", "Inner"});
    QTest::newRow("files only") << 2 << 2 << QStringList({"a.txt", "b.txt"});
  }
  void ViewModesFilterFoldersAndFiles() {
    QFETCH(int, item);
    QFETCH(int, mode);
    QFETCH(QStringList, names);
    tovek::SaveToDialog dlg({First()}, nullptr);
    dlg.ViewModeBox()->setCurrentIndex(item);
    // A combo box sends no index-changed signal when the index stays the same, as it may for item
    // 0 on a new dialog. Calling the handler directly makes it run in each row.
    dlg.OnViewModeChanged(item);
    QCOMPARE(dlg.ViewMode(), mode);
    QCOMPARE(dlg.ListNames(), names);
  }

  void DoubleClickOpensFoldersOnlyAndBackClimbs() {
    tovek::SaveToDialog dlg({First()}, nullptr);
    // A file is a valid selection but not a place to go: the path stays on first/ and Back stays
    // disabled.
    DoubleClick(&dlg, "a.txt");
    QCOMPARE(dlg.DestinationField()->text(), First());
    QVERIFY(!dlg.BackButton()->isEnabled());
    DoubleClick(&dlg, "Inner");
    QCOMPARE(dlg.DestinationField()->text(), First() + "/Inner");
    QVERIFY(dlg.BackButton()->isEnabled());
    DoubleClick(&dlg, "Deeper");
    QCOMPARE(dlg.DestinationField()->text(), First() + "/Inner/Deeper");
    // Back goes up one level, from Inner/Deeper to Inner, and reloads the list. It stays enabled
    // there because Inner is still below the folder the dialog opened on.
    QTest::mouseClick(dlg.BackButton(), Qt::LeftButton);
    QCOMPARE(dlg.DestinationField()->text(), First() + "/Inner");
    QCOMPARE(dlg.ListNames(), QStringList({"Deeper"}));
    QVERIFY(dlg.BackButton()->isEnabled());
  }

  void BackStopsAtTheFileSystemRoot() {
    tovek::SaveToDialog dlg({"/"}, nullptr);
    // Goes straight to a folder one level below the root, without a list item to open.
    dlg.ShowFolder("/usr");
    // Enabled by hand so that the check after GoToParent proves the button was switched off on
    // reaching "/", and not that it had been off all along.
    dlg.BackButton()->setEnabled(true);
    dlg.GoToParent();
    QCOMPARE(dlg.DestinationField()->text(), "/");
    QVERIFY(!dlg.BackButton()->isEnabled());
    // Called directly because a click on a disabled button does nothing. The parent of "/" is "/"
    // itself, so the path must stay as it is.
    dlg.GoToParent();
    QCOMPARE(dlg.DestinationField()->text(), "/");
  }

  void DriveChangeShowsItsRootAndKeepsBack() {
    tovek::SaveToDialog dlg({First(), Second()}, nullptr);
    // Opening a folder is what enables Back; the drive change below must then leave it enabled,
    // although the list shows the top of the other root.
    DoubleClick(&dlg, "Zed");
    QVERIFY(dlg.BackButton()->isEnabled());
    dlg.DriveBox()->setCurrentIndex(1);
    dlg.OnDriveChanged(1);
    QCOMPARE(dlg.DestinationField()->text(), Second());
    QCOMPARE(dlg.ListNames(), QStringList({"Other"}));
    QVERIFY(dlg.BackButton()->isEnabled());
  }

  void OkReturnsTheShownFolder() {
    tovek::SaveToDialog dlg({First()}, nullptr);
    DoubleClick(&dlg, "Zed");
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    // result() returns an int, and QCOMPARE needs both sides to have the same type, hence the cast
    // of the enum value.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Destination(), First() + "/Zed");
  }

  // The path field takes typing and pasting: it offers local folders (and
  // only folders) as completions, a typed folder opens in the list, and OK
  // takes it.
  void ATypedOrPastedPathIsCompletedOpenedAndTaken() {
    tovek::SaveToDialog dlg({Second()}, nullptr);
    dlg.show();
    QLineEdit* field = dlg.DestinationField();
    QVERIFY(!field->isReadOnly());
    QCompleter* completer = field->completer();
    QVERIFY(completer != nullptr);
    // What it completes from holds the folders of a folder, never its files.
    auto* model = qobject_cast<QFileSystemModel*>(completer->model());
    // The cast gives null for any other kind of model, which would leave the checks below without
    // a file system to ask.
    QVERIFY(model != nullptr);
    // The dialog was given only second/, yet first/ is asked about here: completion is not limited
    // to the folders under the drive roots.
    const QModelIndex first = model->index(First());
    QVERIFY(first.isValid());
    // QFileSystemModel reads a folder on demand and in the background, so the rows arrive only
    // while the event loop turns. QTRY_COMPARE turns it until Inner and Zed are there; a plain
    // comparison could still see 0 rows.
    if (model->canFetchMore(first)) model->fetchMore(first);
    QTRY_COMPARE(model->rowCount(first), 2);
    QStringList offered;
    for (int i = 0; i < model->rowCount(first); ++i)
      offered << model->filePath(model->index(i, 0, first));
    // The order of the model's rows is not under test, so the names are sorted before they are
    // compared.
    offered.sort();
    QCOMPARE(offered, QStringList({First() + "/Inner", First() + "/Zed"}));
    // Pasted, then Return: the folder opens in the list.
    field->setFocus();
    // With everything selected the paste replaces the old path; otherwise the new one would be
    // inserted into it.
    field->selectAll();
    QGuiApplication::clipboard()->setText(First() + "/Inner");
    field->paste();
    QCOMPARE(field->text(), First() + "/Inner");
    // Stands for Return or for leaving the field, the moments at which a line edit reports that
    // editing is done.
    emit field->editingFinished();
    QCOMPARE(dlg.ListNames(), QStringList({"Deeper"}));
    // Typed by key: OK takes what the field holds.
    field->clear();
    // Key presses alone do not send editingFinished, so accept() has to read the path from the
    // field itself and not from the folder last listed.
    QTest::keyClicks(field, First() + "/Zed");
    dlg.accept();
    QCOMPARE(dlg.Destination(), First() + "/Zed");
  }

  void CancelAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("OK to the question closes") << int(QMessageBox::Ok) << true;
    QTest::newRow("Cancel to the question stays") << int(QMessageBox::Cancel) << false;
  }
  void CancelAsksFirst() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    MessageLog messages;
    // The answer has to be in place before Escape is pressed, because the question is asked and
    // answered within that key press.
    messages.answers = {answer};
    tovek::SaveToDialog dlg({First()}, nullptr);
    dlg.show();
    DoubleClick(&dlg, "Inner");
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(messages.Texts(), QStringList({Text(tovek::kTextSaveToCancelQuestion)}));
    QCOMPARE(dlg.isVisible(), !closes);
    QCOMPARE(dlg.DestinationField()->text(), First() + "/Inner");
    // Checked only for a closed dialog: Rejected is 0, which is also the result a dialog starts
    // with, so for one that stays open the check would prove nothing.
    if (closes) QCOMPARE(dlg.result(), int(QDialog::Rejected));
  }

  void NewFolderRetriesAnExistingName() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("Taken"));
    MessageLog messages;
    tovek::SaveToDialog dlg({root.path()}, nullptr);
    QStringList names{"Taken", "Made"};
    QStringList offered;
    int runs = 0;
    // OnNewFolder returns only after its dialogs are done, so the test cannot act on them from the
    // lines after the call. The timer fires inside their event loops instead. It is declared after
    // the variables its handler uses and is therefore destroyed before them.
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
      auto* name_dlg = qobject_cast<tovek::FolderNameDialog*>(QApplication::activeModalWidget());
      // Ticks between two dialogs, or before one is visible, do nothing. The check for an empty
      // list also keeps takeFirst() from running with no name left.
      if (name_dlg == nullptr || !name_dlg->isVisible() || names.isEmpty()) return;
      ++runs;
      offered << name_dlg->NameEdit()->text();
      name_dlg->NameEdit()->setText(names.takeFirst());
      name_dlg->accept();
    });
    driver.start(5);
    // First run: "Taken" is entered, the folder exists, one message is shown and the dialog comes
    // back. Second run: "Made" is entered and the folder is created. That makes two runs and a
    // single message.
    dlg.OnNewFolder();
    QCOMPARE(runs, 2);
    // The first run starts empty; the retry offers the refused name.
    QCOMPARE(offered, QStringList({"", "Taken"}));
    QCOMPARE(messages.Texts(), QStringList({Text(tovek::kTextSaveToFolderNotCreated)}));
    QVERIFY(QFileInfo(root.path() + "/Made").isDir());
    QCOMPARE(dlg.ListNames(), QStringList({"Taken", "Made"}));
  }

  // The warning column holds the id of the text expected in the message box; 0 means that the name
  // is accepted without one. Two spaces are not treated as empty but have a warning of their own.
  void NameDialogRefusesEmptyAndForbiddenNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("warning");
    QTest::newRow("empty") << "" << tovek::kTextEmptyName;
    QTest::newRow("a:b") << "a:b" << tovek::kTextForbiddenCharacter;
    QTest::newRow("star") << "x*" << tovek::kTextForbiddenCharacter;
    QTest::newRow("blank") << "  " << tovek::kTextBlankName;
    QTest::newRow("dot dot") << ".." << tovek::kTextDotName;
    QTest::newRow("accepted") << "Fine name" << 0;
  }
  void NameDialogRefusesEmptyAndForbiddenNames() {
    QFETCH(QString, name);
    QFETCH(int, warning);
    MessageLog messages;
    tovek::FolderNameDialog dlg;
    dlg.show();
    QCOMPARE(dlg.windowTitle(), Text(tovek::kTextNewFolder));
    dlg.NameEdit()->setText(name);
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    if (warning == 0) {
      QVERIFY(messages.shown.isEmpty());
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.Name(), name);
    } else {
      // One click gives exactly one warning, so a name is reported for the first rule it breaks
      // and not once for each.
      QCOMPARE(messages.Texts(), QStringList({Text(warning)}));
      QCOMPARE(messages.shown.front().icon, QMessageBox::Warning);
      QVERIFY(dlg.isVisible());
      QVERIFY(dlg.result() != QDialog::Accepted);
      // The refused name stays to be corrected.
      QCOMPARE(dlg.NameEdit()->text(), name);
    }
  }

  void SecondStartHandsOverToTheFirst() {
    QTemporaryDir folder;
    // A full path as server name puts the socket into this test's temporary folder, away from that
    // of a copy of the program that is really running.
    const QString name = folder.path() + QStringLiteral("/Morvia.tovek");
    QVERIFY(!tovek::TovekApp::HandOverToRunningInstance(name));  // nobody listens yet
    tovek::TovekApp first(nullptr, nullptr);
    QCOMPARE(first.StartInstanceServer(name), tovek::TovekApp::InstanceServer::kListening);
    QLocalServer* server = first.findChild<QLocalServer*>();
    QVERIFY(server != nullptr);
    // The spy is set up before the second start is scheduled, so that its connection cannot be
    // missed.
    QSignalSpy connections(server, &QLocalServer::newConnection);
    bool handed_over = false;
    // The second copy blocks while it writes; let it run beside the loop.
    QTimer::singleShot(0, [&] { handed_over = tovek::TovekApp::HandOverToRunningInstance(name); });
    // Waiting here turns the event loop, and only that runs the single-shot timer above and lets
    // the server take the connection.
    QTRY_VERIFY(handed_over);
    QTRY_VERIFY(connections.count() >= 1);
    QVERIFY(tovek::TovekApp::InstanceServerName().contains("Morvia"));
  }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included below;
// without it the program would not link.
TOVEK_GUI_TEST_MAIN(SaveToDialogTest)
#include "save_to_dialog_test.moc"
