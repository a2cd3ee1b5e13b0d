// Export from the main window on a real store (an image file): the
// selection's order through the operation list, the names text, files and
// folders copied, an existing local file replaced, skipped or kept beside, the whole store straight
// into a folder reached through a link, the destination refused when it is
// the mirror or too small, an entry without a node reported once, and a
// final message that tells what failed.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "mainwindow/ExportCommands.h"
#include "mainwindow/ImportCommands.h"
#include "mainwindow/MainWindow.h"
#include "transfers/ExportFlow.h"
#include "transfers/OperationListDialog.h"
#include "transfers/PathList.h"
#include "transfers/FailureText.h"
#include "widgets/LanguageResources.h"
#include "widgets/IconButton.h"
#include "widgets/WaitWindow.h"
#include "widgets/TextIds.h"

using tovek::kRootIndex;
using End = tovek::ExportOutcome::End;
using tovek::MainWindow;
using tovek::SelectedDisk;

namespace {

// An unopenable file reads as "<missing>", which is 9 bytes long. The size checks below expect 12,
// 15 and 17 bytes, so a file that was not exported cannot pass them by its length.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Accepts the operation list dialog when it comes up (its question is
// answered by the message log).
void AcceptListDialogSoon() {
  // The export call blocks in the dialog's own event loop, so the test cannot accept the dialog
  // after the call. A timer started beforehand fires inside that loop and does it from there.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto* dlg = qobject_cast<tovek::OperationListDialog*>(QApplication::activeModalWidget());
    // The dialog is not up yet, or another modal window is in front; the next tick, 5 ms later,
    // looks again.
    if (dlg == nullptr) return;
    dlg->accept();
    // The timer is still emitting its signal here, so it is handed to the event loop for deletion
    // instead of being deleted on the spot. This also ends the polling after one accepted dialog.
    timer->deleteLater();
  });
  timer->start(5);
}

// Tests fill the store, call Open(), and then set the selection, the confirm step and the
// destination, since those go through the window. The window is destroyed before the store, disks
// and message log declared ahead of it.
struct Fixture {
  // out is built from dir.path(), which works because dir is declared before it. The folder is a
  // level below the temporary one, so that links and local source files can lie beside it without
  // being counted as exported.
  Fixture() : out(dir.path() + "/out") { QDir().mkpath(out); }
  // Returns null when the window does not initialise; the tests use the result as a plain yes or
  // no.
  MainWindow* Open() {
    dlg = std::make_unique<MainWindow>(&store.Engine(), &disks, SelectedDisk{store.Image(), "H:"},
                                       nullptr, store.MirrorBase());
    if (dlg->Initialise() != 1) return nullptr;
    dlg->show();
    // Stands in for the save-to dialog. It reads chosen when the export asks, so a test may set
    // the destination after Open(), and it keeps the names text the dialog would have shown.
    flow().SetChooseFolder([this](QWidget*, const QString& names) -> std::optional<QString> {
      names_text = names;
      return chosen;
    });
    // No modal question in a test: an existing file is replaced unless a
    // test answers otherwise.
    flow().SetAskExisting([](QWidget*, const tovek::ExistingQuestion&, bool*) {
      return tovek::ExistingFile::kReplace;
    });
    return dlg.get();
  }
  // Goes through dlg, so it needs a successful Open() first.
  tovek::ExportFlow& flow() { return dlg->Exporter()->Flow(); }
  // The confirm step passes the selection through unchanged (in the
  // dialog's own order: reversed).
  void ConfirmReversed() {
    // Replaces the real list dialog, so no timer is needed to accept it. It hands the entries back
    // in reverse, as the dialog does: a list of A, B, C is confirmed as C, B, A.
    flow().SetConfirmList([](QWidget*, const QString&, const QStringList& entries) {
      QStringList reversed(entries.crbegin(), entries.crend());
      return std::optional<QStringList>(reversed);
    });
  }
  // Replaces the current selection with the named rows. QVERIFY2 returns from this helper alone,
  // so after an unknown name the failure is recorded but the calling test runs on.
  void Select(const QStringList& names) {
    QListView* list = dlg->List();
    list->clearSelection();
    for (const QString& n : names) {
      const QModelIndex row = ListRow(dlg.get(), n);
      QVERIFY2(row.isValid(), qPrintable(n));
      list->selectionModel()->select(row, QItemSelectionModel::Select);
    }
  }
  QString Text(int id) { return LanguageText(id); }

  LanguageSandbox language{"english"};
  TestStore store;
  FakeDiskLibrary disks;
  MessageLog messages;
  std::unique_ptr<MainWindow> dlg;
  QTemporaryDir dir;
  QString out;
  // Unset means the user cancelled the save-to dialog.
  std::optional<QString> chosen;
  QString names_text;
};

}  // namespace

class ExportFlowTest : public QObject {
  Q_OBJECT

 private slots:
  void TheSelectionIsListedAndExportedNewestRowFirst() {
    Fixture f;
    QVERIFY(f.store.Ok());
    for (int i = 0; i < 8; ++i) {
      // Each file has its own length, f0.txt 10 bytes up to f7.txt 17, so the sizes checked later
      // tell which files were exported.
      QVERIFY(f.store.File(kRootIndex, QStringLiteral("f%1.txt").arg(i), QByteArray(10 + i, 'x')));
    }
    QVERIFY(f.Open());
    const QStringList shown = ListNames(f.dlg.get());
    f.Select({shown[2], shown[5], shown[7]});
    f.chosen = f.out;
    AcceptListDialogSoon();  // the real dialog, rows on top
    f.dlg->Exporter()->ExportSelection();
    const tovek::ExportOutcome& outcome = f.dlg->Exporter()->LastOutcome();
    // Rows 2, 5 and 7 were selected, and the dialog puts the last one on top, so the export runs
    // in the order 7, 5, 2.
    QCOMPARE(outcome.listed, QStringList({"H:/" + shown[7], "H:/" + shown[5], "H:/" + shown[2]}));
    // The names text ends each name with a comma, the last one included.
    QCOMPARE(f.names_text, shown[7] + ',' + shown[5] + ',' + shown[2] + ',');
    QCOMPARE(outcome.end, End::kFinished);
    // 12 + 15 + 17 = 44 bytes. This also relies on the window listing f0.txt to f7.txt in that
    // order, so that row i is the file of 10 + i bytes.
    QCOMPARE(outcome.total, int64_t((10 + 2) + (10 + 5) + (10 + 7)));
    for (int i : {2, 5, 7}) QCOMPARE(ReadAll(f.out + '/' + shown[i]).size(), 10 + i);
    QCOMPARE(QDir(f.out).entryList(QDir::Files).size(), 3);
    QCOMPARE(f.messages.Texts().last(), f.Text(tovek::kTextExportFinished));
    QCOMPARE(f.messages.shown.last().icon, QMessageBox::Information);
  }

  void AFileAndAFolderAreCopied() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int docs = f.store.Folder(kRootIndex, "docs");
    QVERIFY(f.store.File(docs, "inner.txt", "inner bytes"));
    QVERIFY(f.store.File(kRootIndex, "a.txt", "stored a"));
    QVERIFY(f.Open());
    f.Select({"docs", "a.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    QCOMPARE(f.dlg->Exporter()->LastOutcome().end, End::kFinished);
    QCOMPARE(ReadAll(f.out + "/a.txt"), QByteArray("stored a"));
    QCOMPARE(ReadAll(f.out + "/docs/inner.txt"), QByteArray("inner bytes"));
    QCOMPARE(f.messages.Texts().last(), f.Text(tovek::kTextExportFinished));
  }

  // Entries of one name (a file named like a folder before it, a file
  // imported again under a name the folder has): each is listed under a
  // local name of its own (the " (2)" rule of exports and the tool), and
  // every command reaches the entry it shows, with that entry's bytes.
  void EntriesOfOneNameAreAllListedAndExportedWithTheirOwnBytes() {
    Fixture f;
    QVERIFY(f.store.Ok());
    // The folder goes in first so that it keeps the plain name; the file of the same name added
    // after it is the one shown as "photos (2)".
    const int photos = f.store.Folder(kRootIndex, "photos");
    QVERIFY(photos > 0);
    QVERIFY(f.store.File(photos, "inside.jpg", "inside"));
    QVERIFY(f.store.File(kRootIndex, "photos", "a file named photos"));
    QVERIFY(f.store.File(kRootIndex, "a.txt", "after them"));
    QVERIFY(f.store.File(kRootIndex, "report.txt", "first report"));
    QVERIFY(f.Open());
    // The same name imported again from the window, as a user does.
    const QString again = f.dir.path() + "/report.txt";
    {
      QFile local(again);
      QVERIFY(local.open(QIODevice::WriteOnly));
      local.write("second report");
    }
    // The import flow has its own question, separate from the export's set in Open(). Keeping both
    // is what puts a second report.txt into the store instead of replacing the first.
    f.dlg->Importer()->Flow().SetAskExisting([](QWidget*, const tovek::ExistingQuestion&, bool*) {
      return tovek::ExistingFile::kKeepBoth;
    });
    f.dlg->Importer()->ImportDropped({again}, f.dlg->Browser().CurrentNode());
    QVERIFY2(f.messages.Texts().last().startsWith(f.Text(tovek::kTextImportFinished)),
             qPrintable(f.messages.Texts().last()));
    QStringList shown = ListNames(f.dlg.get());
    // Both lists are sorted by the same rule, so the test checks which names are shown and not
    // their order in the window.
    shown.sort();
    QStringList expected{"a.txt", "photos", "photos (2)", "report (2).txt", "report.txt"};
    expected.sort();
    QCOMPARE(shown, expected);

    f.Select(expected);
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    QCOMPARE(f.dlg->Exporter()->LastOutcome().end, End::kFinished);
    QCOMPARE(f.messages.Texts().last(), f.Text(tovek::kTextExportFinished));
    QCOMPARE(ReadAll(f.out + "/photos/inside.jpg"), QByteArray("inside"));
    QCOMPARE(ReadAll(f.out + "/photos (2)"), QByteArray("a file named photos"));
    QCOMPARE(ReadAll(f.out + "/a.txt"), QByteArray("after them"));
    QCOMPARE(ReadAll(f.out + "/report.txt"), QByteArray("first report"));
    QCOMPARE(ReadAll(f.out + "/report (2).txt"), QByteArray("second report"));

    // A double click on the second one exports that one.
    const QString one = f.dir.path() + "/one";
    // A fresh, empty folder: the file found there afterwards can come from the ExportOne() call
    // and not from the larger export before it.
    QVERIFY(QDir().mkpath(one));
    f.chosen = one;
    // The node is looked up by the name the window shows, which carries the " (2)", although the
    // entry was imported as report.txt.
    tovek::EntryNode* node = f.dlg->Browser().ChildNode("report (2).txt");
    QVERIFY(node != nullptr);
    f.dlg->Exporter()->ExportOne(node, "report (2).txt");
    QCOMPARE(ReadAll(one + "/report (2).txt"), QByteArray("second report"));
  }

  // The activity log takes no line (closed, or its disk is full): the
  // file is taken away again, nothing after it is exported, and the
  // message says why.
  void NoFileIsExportedWithoutItsLogLine() {
    // Refuses each line by returning 1 and counts how often it was asked. It is declared before
    // the fixture, so it outlives the engine that holds its address.
    struct RefusingLog : tovek::ActivityLog {
      int AddInsideFileLog(const std::u16string&, int, const std::u16string&) override {
        ++asked;
        return 1;
      }
      int asked = 0;
    } log;
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "stored a"));
    QVERIFY(f.store.File(kRootIndex, "b.txt", "stored b"));
    f.store.Engine().SetActivityLog(&log);
    QVERIFY(f.Open());
    f.Select({"a.txt", "b.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    f.store.Engine().SetActivityLog(nullptr);
    // Two files were selected but one line was asked for, so the export stopped at the first
    // refusal instead of trying the second file.
    QCOMPARE(log.asked, 1);
    // Folders count here too. The file whose line was refused must be gone again, and the other
    // must not have been started.
    QCOMPARE(QDir(f.out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    const tovek::ExportOutcome& outcome = f.dlg->Exporter()->LastOutcome();
    QVERIFY(outcome.report.log_failed);
    QCOMPARE(f.messages.shown.last().icon, QMessageBox::Warning);
    const QString told = f.messages.shown.last().text;
    QVERIFY2(told.contains("the activity log could not be written"), qPrintable(told));
    QVERIFY2(told.contains(f.out), qPrintable(told));
  }

  void TheWholeStoreGoesStraightIntoTheFolderBehindALink() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int docs = f.store.Folder(kRootIndex, "docs");
    QVERIFY(f.store.File(docs, "inner.txt", "inner"));
    QVERIFY(f.store.File(kRootIndex, "top.txt", "top"));
    QVERIFY(f.Open());
    const QString link = f.dir.path() + "/to-out";
    QVERIFY(QFile::link(f.out, link));
    // The link is chosen, not its target, while the results are read through the real folder,
    // which shows that the files went through the link.
    f.chosen = link;
    f.dlg->Exporter()->ExportWholeStore();
    const tovek::ExportOutcome& outcome = f.dlg->Exporter()->LastOutcome();
    QCOMPARE(outcome.end, End::kFinished);
    QCOMPARE(f.names_text, "H:" + f.Text(tovek::kTextWholeStoreNames));
    QVERIFY(QFileInfo(link).isSymLink());  // followed, not replaced
    // top.txt lies directly in the chosen folder, with no folder named after the store around it.
    QCOMPARE(ReadAll(f.out + "/top.txt"), QByteArray("top"));
    QCOMPARE(ReadAll(f.out + "/docs/inner.txt"), QByteArray("inner"));
    // The complete list of messages in order: the notice for a whole-store export, then the final
    // one, and nothing between them.
    QCOMPARE(f.messages.Texts(), QStringList({f.Text(tovek::kTextWholeStoreNotice),
                                              f.Text(tovek::kTextExportFinished)}));
  }

  void TheDestinationIsRefusedBeforeAnythingIsCopied_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("message");
    QTest::newRow("too little free space") << "full" << tovek::kTextDestinationFull;
    QTest::newRow("inside the local mirror") << "mirror" << tovek::kTextMirrorDestination;
    QTest::newRow("a folder that is gone") << "gone" << tovek::kTextBadDestination;
  }
  void TheDestinationIsRefusedBeforeAnythingIsCopied() {
    QFETCH(QString, where);
    QFETCH(int, message);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "big.bin", QByteArray(5000, 'b')));
    QVERIFY(f.Open());
    f.Select({"big.bin"});
    f.ConfirmReversed();
    if (where == "full") {
      f.chosen = f.out;
      // The file needs 5000 bytes and 4999 are reported free, so the refusal is tested at one byte
      // short.
      f.flow().SetFreeBytesAt([](const QString&) { return int64_t{4999}; });
    } else if (where == "mirror") {
      f.chosen = LocalFolder(f.dlg.get());
    } else {
      // This folder was not created, so the path names nothing.
      f.chosen = f.dir.path() + "/nowhere";
    }
    f.dlg->Exporter()->ExportSelection();
    // Lack of room has an end of its own; the mirror and the missing folder share kRefused and
    // differ in the message shown.
    const End expected = where == "full" ? End::kNoRoom : End::kRefused;
    QCOMPARE(f.dlg->Exporter()->LastOutcome().end, expected);
    QCOMPARE(f.messages.shown.size(), 1);
    // The shown text has its placeholders filled in, so the comparison takes the part of the
    // template before its first '%'. A template "Needs %1 bytes" would be compared as "Needs ".
    QVERIFY2(f.messages.Texts()[0].startsWith(f.Text(message).section('%', 0, 0)),
             qPrintable(f.messages.Texts()[0]));
    QVERIFY(QDir(f.out).isEmpty());
    // The mirror's placeholder was not written over.
    QCOMPARE(QFileInfo(LocalFolder(f.dlg.get()) + "/big.bin").size(), 0);
    QVERIFY(f.dlg->isVisible());
  }

  void AnEntryWithoutANodeIsReportedOnceAndTheRestExported() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "real.txt", "real"));
    QVERIFY(f.Open());
    // A mirror file the store does not hold.
    QFile ghost(LocalFolder(f.dlg.get()) + "/ghost.txt");
    QVERIFY(ghost.open(QIODevice::WriteOnly));
    ghost.close();
    // The file was put into the mirror behind the window's back; without a refresh the list would
    // have no ghost.txt row to select.
    f.dlg->OnRefresh();
    f.Select({"ghost.txt", "real.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    QCOMPARE(f.messages.Texts().count(f.Text(tovek::kTextEntryWithoutNode)), 1);
    QCOMPARE(ReadAll(f.out + "/real.txt"), QByteArray("real"));
    const QString last = f.messages.Texts().last();
    // The number in the text counts what was exported: real.txt makes 1, and the entry that failed
    // is named by its path in the store.
    QVERIFY2(last.startsWith(f.Text(tovek::kTextExportPartlyOne).arg(1)) &&
                 last.contains("H:/ghost.txt"),
             qPrintable(last));
    QCOMPARE(f.messages.shown.last().icon, QMessageBox::Warning);
  }

  void ADestinationThatCannotBeWrittenIsNamedInsteadOf31601() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "a"));
    QVERIFY(f.store.File(kRootIndex, "b.txt", "b"));
    QVERIFY(f.Open());
    QVERIFY(QDir(f.out).mkdir("a.txt"));  // a folder where the file would go
    f.Select({"a.txt", "b.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    // The blocked a.txt must not cost the other file its export.
    QCOMPARE(ReadAll(f.out + "/b.txt"), QByteArray("b"));
    const QString last = f.messages.Texts().last();
    // This failure is on the local side, so the message gives the local path followed by a colon
    // and the reason, not the path in the store.
    QVERIFY2(last.startsWith(f.Text(tovek::kTextExportPartlyOne).arg(1)) &&
                 last.contains(f.out + "/a.txt: "),
             qPrintable(last));
    QVERIFY(!f.messages.Texts().contains(f.Text(tovek::kTextExportFinished)));
  }

  // A file whose bytes on the disk no longer match its checksum: the
  // bytes are still written, under name.damaged, and the final message
  // names it with the kind "contents damaged" instead of 31601.
  void DamagedContentsAreWrittenAsDamagedAndTold() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "photo.jpg", QByteArray(70000, 'p')));
    QVERIFY(f.store.File(kRootIndex, "b.txt", "b"));
    const int photo = TestStore::Child(f.store.Engine(), kRootIndex, "photo.jpg");
    {
      // The block closes the image, and so writes out the changed byte, before the window opens on
      // the store.
      QFile image(f.store.Image());
      QVERIFY(image.open(QIODevice::ReadWrite));
      // Byte 5 of the contents, counted from the file's place in the data area; it changes from
      // 'p' to 'q' while the stored checksum stays as it was.
      QVERIFY(image.seek(tovek::kDataAreaOffset + f.store.Engine().Record(photo).DataOffset + 5));
      QVERIFY(image.write("q", 1) == 1);
    }
    QVERIFY(f.Open());
    f.Select({"photo.jpg", "b.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    QCOMPARE(ReadAll(f.out + "/b.txt"), QByteArray("b"));
    QByteArray expected(70000, 'p');
    expected[5] = 'q';
    QCOMPARE(ReadAll(f.out + "/photo.jpg.damaged"), expected);
    // The plain name must stay free, or damaged contents could be taken for the real photo.
    QVERIFY(!QFile::exists(f.out + "/photo.jpg"));
    const QString last = f.messages.Texts().last();
    QVERIFY2(last.startsWith(f.Text(tovek::kTextExportPartlyOne).arg(1)) &&
                 last.contains(f.out + "/photo.jpg.damaged: contents damaged"),
             qPrintable(last));
  }

  void CancelInEitherDialogCopiesNothing_data() {
    QTest::addColumn<bool>("in_list");
    QTest::newRow("operation list") << true;
    QTest::newRow("save-to dialog") << false;
  }
  void CancelInEitherDialogCopiesNothing() {
    QFETCH(bool, in_list);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "a"));
    QVERIFY(f.Open());
    f.Select({"a.txt"});
    if (in_list) {
      // An empty result is how the confirm step reports Cancel.
      f.flow().SetConfirmList(
          [](QWidget*, const QString&, const QStringList&) -> std::optional<QStringList> {
            return std::nullopt;
          });
      // The destination is valid here, so the cancelled list alone can account for the export not
      // running.
      f.chosen = f.out;
    } else {
      f.ConfirmReversed();
      f.chosen = std::nullopt;
    }
    f.dlg->Exporter()->ExportSelection();
    QCOMPARE(f.dlg->Exporter()->LastOutcome().end, End::kDeclined);
    QVERIFY(QDir(f.out).isEmpty());
    // Cancelling is the user's own decision, so not even a closing message appears.
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(f.dlg->isVisible());
  }

  void AnExistingLocalFileIsReplacedSkippedOrKeptAsTheUserSays_data() {
    QTest::addColumn<int>("answer");
    // Tells whether the answer is also given for the files still to come.
    QTest::addColumn<bool>("for_all");
    QTest::newRow("replace") << int(tovek::ExistingFile::kReplace) << false;
    QTest::newRow("skip") << int(tovek::ExistingFile::kSkip) << false;
    QTest::newRow("keep both") << int(tovek::ExistingFile::kKeepBoth) << false;
    QTest::newRow("keep both, for the rest too") << int(tovek::ExistingFile::kKeepBoth) << true;
  }
  void AnExistingLocalFileIsReplacedSkippedOrKeptAsTheUserSays() {
    QFETCH(int, answer);
    QFETCH(bool, for_all);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "stored a"));
    QVERIFY(f.store.File(kRootIndex, "b.txt", "stored b"));
    QVERIFY(f.Open());
    // Both destination names are taken beforehand, so each exported file meets an existing one.
    for (const char* name : {"a.txt", "b.txt"}) {
      QFile old(f.out + '/' + name);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("mine");
    }
    QStringList asked;
    f.flow().SetAskExisting([&](QWidget*, const tovek::ExistingQuestion& question, bool* all) {
      asked << question.path;
      // Both sides' sizes and the local file's time reach the question.
      if (question.stored_size != 8 || question.local_size != 4 ||
          !question.local_modified.isValid()) {
        asked << "wrong facts";
      }
      *all = for_all;
      return static_cast<tovek::ExistingFile>(answer);
    });
    f.Select({"a.txt", "b.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    // Asked per file, or once when the answer holds for the rest.
    QCOMPARE(asked.size(), for_all ? 1 : 2);
    QCOMPARE(asked.first(), f.out + "/b.txt");  // the list's order: b, a
    const QString last = f.messages.Texts().last();
    for (const char* name : {"a.txt", "b.txt"}) {
      const QString path = f.out + '/' + name;
      // The contents follow from the name's first letter: "a.txt" holds "stored a".
      const QString stored = QString("stored ") + name[0];
      // The name a kept-both file gets: "a.txt" becomes "a (2).txt", the number going before the
      // extension.
      const QString numbered = f.out + '/' + QString(name).replace(".txt", " (2).txt");
      switch (static_cast<tovek::ExistingFile>(answer)) {
        case tovek::ExistingFile::kReplace:
          QCOMPARE(ReadAll(path), stored.toUtf8());
          QVERIFY(!QFileInfo::exists(numbered));
          QCOMPARE(last, f.Text(tovek::kTextExportFinished));
          break;
        case tovek::ExistingFile::kSkip:
          QCOMPARE(ReadAll(path), QByteArray("mine"));
          // Both files were skipped, so the text counts 0 exported, and each skipped file is named
          // in it.
          QVERIFY2(last.startsWith(f.Text(tovek::kTextExportPartly).arg(0)) && last.contains(path),
                   qPrintable(last));
          break;
        case tovek::ExistingFile::kKeepBoth:
          QCOMPARE(ReadAll(path), QByteArray("mine"));
          QCOMPARE(ReadAll(numbered), stored.toUtf8());
          // Keeping both is a full success, but the message adds the new path, since the file is
          // not under the name the user would look for.
          QVERIFY2(last.startsWith(f.Text(tovek::kTextExportFinished)) && last.contains(numbered),
                   qPrintable(last));
          break;
      }
    }
  }

  // The user answers Replace, then presses Cancel in the wait window before
  // the copy has gone on: the old local file stays as it was, and no
  // temporary file is left beside it.
  void ReplaceThenCancelLeavesTheOldLocalFileWhole() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", QByteArray(300000, 's')));
    QVERIFY(f.Open());
    {
      QFile old(f.out + "/a.txt");
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("mine");
    }
    bool cancelled = false;
    // The question comes up while the wait window is open, so its Cancel button can be pressed
    // from inside the answer. The export then gets Replace with a cancel already pending, and must
    // notice it before it touches the old file.
    f.flow().SetAskExisting([&](QWidget*, const tovek::ExistingQuestion&, bool*) {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* wait = qobject_cast<tovek::WaitWindow*>(w);
        auto* cancel = wait ? wait->findChild<QPushButton*>("cancelButton") : nullptr;
        if (cancel != nullptr && cancel->isEnabled()) {
          cancel->click();
          cancelled = true;
        }
      }
      return tovek::ExistingFile::kReplace;
    });
    f.Select({"a.txt"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    // Shows that the button was found and enabled; otherwise the checks below would be about an
    // export nobody cancelled.
    QVERIFY(cancelled);
    QCOMPARE(f.dlg->Exporter()->LastOutcome().end, End::kUserStop);
    QCOMPARE(ReadAll(f.out + "/a.txt"), QByteArray("mine"));
    // Hidden entries are included, since a temporary file whose name starts with a dot would
    // otherwise go unnoticed.
    QCOMPARE(QDir(f.out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"a.txt"}));
  }

  void TwoEntriesOfOneNameAreBothExported() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int one = f.store.Folder(kRootIndex, "one");
    QVERIFY(f.store.File(one, "a.txt", "first"));
    // The store accepts two entries of one name in one folder. The one stored first keeps the
    // plain name on export, the second becomes "a (2).txt".
    QVERIFY(f.store.File(one, "a.txt", "second"));
    QVERIFY(f.Open());
    f.Select({"one"});
    f.ConfirmReversed();
    f.chosen = f.out;
    f.dlg->Exporter()->ExportSelection();
    QCOMPARE(ReadAll(f.out + "/one/a.txt"), QByteArray("first"));
    QCOMPARE(ReadAll(f.out + "/one/a (2).txt"), QByteArray("second"));
    const QString last = f.messages.Texts().last();
    QVERIFY2(last.startsWith(f.Text(tovek::kTextExportFinished)) &&
                 last.contains(f.out + "/one/a (2).txt"),
             qPrintable(last));
    // Renaming is told but is not a failure, so the icon stays that of a success.
    QCOMPARE(f.messages.shown.last().icon, QMessageBox::Information);
  }

  // ---- Why an entry was not transferred ----

  // The kind of failure in the window's language, the engine's details
  // beside it (the English window shows the details alone: they are
  // English already).
  void AFailureIsToldInTheWindowsLanguage_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("device");
    QTest::addColumn<QString>("shown");
    const int no_room = int(tovek::FailureKind::kNoRoom);
    const int other = int(tovek::FailureKind::kOther);
    const int local_write = int(tovek::FailureKind::kLocalWrite);
    QTest::newRow("English, no room") << QByteArray("english") << no_room << false << "details";
    QTest::newRow("Chinese, no room") << QByteArray("chinese") << no_room << false
                                      << QString::fromUtf8("私密区空间不足（details）");
    QTest::newRow("Chinese, local write")
        << QByteArray("chinese") << local_write << false
        << QString::fromUtf8("无法写入本机的文件或文件夹（details）");
    QTest::newRow("Chinese, the disk failed")
        << QByteArray("chinese") << other << true << QString::fromUtf8("U盘读写失败（details）");
    // This kind has no sentence of its own, so even the Chinese window shows the bare details. The
    // row before it has the same kind with the device flag set, and there the flag supplies the
    // sentence.
    QTest::newRow("Chinese, another kind") << QByteArray("chinese") << other << false << "details";
    QTest::newRow("Chinese, contents damaged")
        << QByteArray("chinese") << int(tovek::FailureKind::kContentsDamaged) << false
        << QString::fromUtf8("文件内容已损坏，与校验和不符（details）");
    QTest::newRow("English, contents damaged")
        << QByteArray("english") << int(tovek::FailureKind::kContentsDamaged) << false << "details";
  }
  void AFailureIsToldInTheWindowsLanguage() {
    QFETCH(QByteArray, language);
    QFETCH(int, kind);
    QFETCH(bool, device);
    QFETCH(QString, shown);
    LanguageSandbox sandbox(language.constData());
    LanguageResources lang;
    lang.Load();
    // The path "/x" must not show up in the result: FailureText() gives the reason and leaves
    // naming the entry to the caller.
    tovek::TransferFailure failure{"/x", "details", device, tovek::FailureKind(kind)};
    QCOMPARE(tovek::FailureText(lang, failure), shown);
  }

  // ---- The operation list dialog ----

  void TheOperationListShowsNewestFirstAndAsksBeforeOk() {
    LanguageSandbox language("english");
    tovek::OperationListDialog dlg;
    dlg.SetMirrorRoot("/nonexistent/mirror");
    dlg.SetOperationList({"H:/A", "H:/B", "H:/C"});
    // The rows drop the "H:/" in front and run in reverse of the list that was set.
    QCOMPARE(dlg.List()->Names(), QStringList({"C", "B", "A"}));
    MessageLog messages;
    // One answer is queued, so the first question gets Cancel and the second falls back to the
    // log's own answer.
    messages.answers = {QMessageBox::Cancel};
    dlg.accept();
    QCOMPARE(messages.Texts(), QStringList({LanguageText(tovek::kTextOperationQuestion)}));
    QCOMPARE(messages.shown[0].default_button, QMessageBox::Cancel);
    // Rejected is also the result of a dialog that has not been closed yet, so this shows that
    // Cancel on the question did not accept the list.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));  // still open
    dlg.accept();                                    // asks again; OK this time
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The list comes back in the order shown, not the order set, and with the full paths. This is
    // the reversal that the export tests rely on.
    QCOMPARE(dlg.OperationList(), QStringList({"H:/C", "H:/B", "H:/A"}));
  }

  // A delete says Delete in the list's title, its button and the last
  // question, in both languages; the export keeps its own words.
  void TheDeleteListSaysDelete_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
  }
  void TheDeleteListSaysDelete() {
    QFETCH(QString, language);
    LanguageSandbox sandbox(language.toLatin1().constData());
    tovek::OperationListDialog dlg(nullptr, tovek::OperationListDialog::Purpose::kDelete);
    dlg.SetOperationList({"H:/A"});
    QCOMPARE(dlg.windowTitle(), LanguageText(tovek::kTextDeleteCaption));
    QCOMPARE(dlg.OkButton()->text(), LanguageText(tovek::kTextDeleteButton));
    MessageLog messages;
    // With Cancel as the answer, accept() goes as far as the question, whose words are checked
    // below, and the dialog is not accepted.
    messages.answers = {QMessageBox::Cancel};
    dlg.accept();
    QCOMPARE(messages.Texts(), QStringList({LanguageText(tovek::kTextDeleteQuestion)}));
    QCOMPARE(messages.shown[0].ok_text, LanguageText(tovek::kTextDeleteButton));
    QCOMPARE(messages.shown[0].default_button, QMessageBox::Cancel);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The words are the delete's own, not the export's.
    QVERIFY(LanguageText(tovek::kTextDeleteQuestion) !=
            LanguageText(tovek::kTextOperationQuestion));
    QVERIFY(LanguageText(tovek::kTextDeleteCaption) != LanguageText(tovek::kTextOperationCaption));
    // Made without a purpose, the dialog has to come up with the export's words.
    tovek::OperationListDialog export_list;
    QCOMPARE(export_list.windowTitle(), LanguageText(tovek::kTextOperationCaption));
    QCOMPARE(export_list.OkButton()->text(), LanguageText(tovek::kTextOk));
    // The checks above compare the dialog with the same language table it reads, so they would
    // pass with a wrong word in the table. This one compares the word itself.
    if (language == "chinese")
      QCOMPARE(LanguageText(tovek::kTextDeleteCaption), QString::fromUtf8("删除"));
  }

  void TheOperationListTakesOneToTenEntries_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("message");
    // 0 and 11 lie just outside the range of one to ten, each with a message of its own.
    QTest::newRow("none") << 0 << tovek::kTextListEmpty;
    QTest::newRow("eleven") << 11 << tovek::kTextListTooLong;
  }
  void TheOperationListTakesOneToTenEntries() {
    QFETCH(int, rows);
    QFETCH(int, message);
    LanguageSandbox language("english");
    tovek::OperationListDialog dlg;
    QStringList entries;
    for (int i = 0; i < rows; ++i) entries << QStringLiteral("H:/e%1").arg(i);
    dlg.SetOperationList(entries);
    MessageLog messages;
    dlg.accept();
    // The second try must be refused like the first. Two equal messages also show that the
    // confirming question was not reached.
    dlg.accept();
    QCOMPARE(messages.Texts(), QStringList({LanguageText(message), LanguageText(message)}));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
  }
};

TOVEK_GUI_TEST_MAIN(ExportFlowTest)
#include "export_flow_test.moc"
