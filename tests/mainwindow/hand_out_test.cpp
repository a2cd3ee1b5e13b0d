// Handing entries of the store to other programs: the staging folder (its
// mode, its batches, its end, the leftovers of runs that are gone, names
// that would leave it), the files a drag or the clipboard offers (exported
// only when asked, into the staging folder, logged like any export), a
// copy pasted back as an import with the name question, Open (a read-only
// copy given to the desktop, the notice once), and the start of a drag
// from the file list.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "mainwindow/DragOut.h"
#include "mainwindow/HandOutCommands.h"
#include "mainwindow/ImportCommands.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/StoreModel.h"
#include "store/LocalName.h"
#include "transfers/ExistingFileQuestion.h"
#include "transfers/StagedFiles.h"
#include "transfers/StagingFolder.h"
#include "transfers/UnusedFolderRemover.h"
#include "widgets/TextIds.h"

using tovek::kRootIndex;
using tovek::MainWindow;
using tovek::SelectedDisk;
using tovek::StagedFiles;
using tovek::StagingFolder;

namespace {

int ModeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every file and folder below a folder, relative to it, sorted.
QStringList Tree(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  found.sort();
  return found;
}

// A disk library whose activity log keeps the names it is given.
class LoggingLibrary : public FakeDiskLibrary {
 public:
  int AddInsideFileLog(const std::u16string& name, int, const std::u16string&) override {
    lines << QString::fromStdU16String(name);
    return 0;
  }
  QStringList lines;
};

// Catches what the program hands to the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> opened;
  // What a file had when it was opened: its mode and bytes.
  QList<int> modes;
  QList<QByteArray> contents;

 public slots:
  void Open(const QUrl& url) {
    opened << url;
    modes << ModeOf(url.toLocalFile());
    contents << ReadAll(url.toLocalFile());
  }
};

// One main window in English on a store of its own.
struct Fixture {
  LanguageSandbox language{"english"};
  TestStore store;
  LoggingLibrary disks;
  MessageLog messages;
  std::unique_ptr<MainWindow> dlg;

  // read_only_reason: opens the store for browsing only.
  ~Fixture() { store.Engine().SetActivityLog(nullptr); }
  MainWindow* Open(const QString& read_only_reason = QString()) {
    dlg = std::make_unique<MainWindow>(&store.Engine(), &disks, SelectedDisk{store.Image(), "H:"},
                                       nullptr, store.MirrorBase());
    if (!read_only_reason.isEmpty()) dlg->SetReadOnlyReason(read_only_reason);
    store.Engine().SetActivityLog(&disks);
    if (dlg->Initialise() != 1) return nullptr;
    dlg->show();
    return dlg.get();
  }
  tovek::MainWindowHandOut& HandOut() { return *dlg->HandOut(); }
  QString StagingPath() { return HandOut().Staging().Path(); }
  // Selects these names of the open folder.
  bool Select(const QStringList& names) {
    dlg->List()->clearSelection();
    for (const QString& name : names) {
      const QModelIndex row = ListRow(dlg.get(), name);
      if (!row.isValid()) return false;
      dlg->List()->selectionModel()->select(row, QItemSelectionModel::Select);
    }
    return true;
  }
  int Count(int text_id) {
    int n = 0;
    for (const MessageRecord& m : messages.shown) n += m.text == LanguageText(text_id) ? 1 : 0;
    return n;
  }
};

}  // namespace

class HandOutTest : public QObject {
  Q_OBJECT

 private slots:
  void TheStagingFolderIsPrivateAndGoesAtTheEnd() {
    QTemporaryDir parent;
    QString path;
    QString batch;
    {
      StagingFolder staging(parent.path());
      QVERIFY(staging.Create());
      path = staging.Path();
      QCOMPARE(QFileInfo(path).absolutePath(), parent.path());
      QCOMPARE(ModeOf(path), 0700);
      batch = staging.NewBatch();
      QCOMPARE(QFileInfo(batch).absolutePath(), path);
      QCOMPARE(ModeOf(batch), 0700);
      QFile file(batch + "/a.txt");
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.close();
      // A read-only file (an opened copy) goes as well.
      QVERIFY(file.setPermissions(QFile::ReadOwner));
      const QString second = staging.NewBatch();
      QVERIFY(second != batch);
      staging.Clear();
      QCOMPARE(Tree(path), QStringList());
      QVERIFY(QFileInfo(path).isDir());
      // A running program's folder is no leftover.
      QCOMPARE(StagingFolder::Leftovers(parent.path()), QStringList());
    }
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(Tree(parent.path()), QStringList());
  }

  void LeftoversOfRunsThatAreGoneAreRemovedAtTheStart() {
    QTemporaryDir parent;
    auto make = [&](const QString& name) {
      QDir(parent.path()).mkpath(name + "/1");
      QFile file(parent.path() + "/" + name + "/1/left.txt");
      return file.open(QIODevice::WriteOnly);
    };
    // A run that is gone (its lock free), one whose lock is still held by
    // a living program, and folders that are no staging folders.
    QVERIFY(make("staging-424242"));
    QVERIFY(make("staging-77"));
    QVERIFY(make("NORVALEDATA"));
    QVERIFY(make("staging-x1"));
    QFile gone_lock(parent.path() + "/staging-424242.lock");
    QVERIFY(gone_lock.open(QIODevice::WriteOnly));
    const int held = ::open(QFile::encodeName(parent.path() + "/staging-77.lock").constData(),
                            O_RDWR | O_CREAT, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    StagingFolder staging(parent.path());
    QVERIFY(staging.Create());
    const QString mine = QFileInfo(staging.Path()).fileName();
    QStringList top = QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    top.sort();
    QStringList expected = {"NORVALEDATA", "staging-77", "staging-77.lock",
                            "staging-x1",  mine,         mine + ".lock"};
    expected.sort();
    QCOMPARE(top, expected);
    QVERIFY(QFileInfo::exists(parent.path() + "/staging-77/1/left.txt"));
    ::close(held);
    // Once that program is gone too, its folder is a leftover.
    QCOMPARE(StagingFolder::Leftovers(parent.path()), QStringList({parent.path() + "/staging-77"}));
  }

  void ANameJoinedToABatchStaysInsideIt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain") << "report.txt" << true;
    QTest::newRow("leading dots") << "..hidden" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("up and out") << "../../escape" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
  }
  void ANameJoinedToABatchStaysInsideIt() {
    QFETCH(QString, name);
    QFETCH(bool, inside);
    const QString joined = tovek::PathDirectlyInside("/run/s/1", name);
    QCOMPARE(joined.isEmpty(), !inside);
    if (inside) QCOMPARE(joined, "/run/s/1/" + name);
  }

  // Stored names written by a hostile disk leave nothing outside the batch.
  void HostileStoredNamesAreExportedInsideTheBatch() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const char* hostile[] = {"../../escape.txt", "..", "/abs.txt"};
    QList<int> indexes;
    for (const char* name : hostile) {
      QVERIFY(f.store.File(kRootIndex, QString("plain%1").arg(indexes.size()), name));
      const int index =
          TestStore::Child(f.store.Engine(), kRootIndex, QString("plain%1").arg(indexes.size()));
      tovek::EntryRecord record = f.store.Engine().Record(index);
      std::fill(std::begin(record.Name), std::end(record.Name), u'\0');
      const std::u16string units = QString::fromUtf8(name).toStdU16String();
      std::copy(units.begin(), units.end(), record.Name);
      QVERIFY(f.store.Engine().PutRecord(index, record).ok());
      indexes << index;
    }
    QVERIFY(f.Open());
    QStringList listed = ListNames(f.dlg.get());
    QCOMPARE(listed.size(), 3);
    QVERIFY(f.Select(listed));
    std::unique_ptr<StagedFiles> offer(f.HandOut().OfferSelection());
    QVERIFY(offer);
    const QStringList paths = offer->Paths();
    QCOMPARE(paths.size(), 3);
    QStringList names;
    for (const QString& path : paths) {
      QCOMPARE(QFileInfo(path).absolutePath(), offer->Batch());
      names << QFileInfo(path).fileName();
    }
    QStringList expected;
    for (int index : indexes) expected << QString("_unnamed-%1").arg(index);
    expected.sort();
    QCOMPARE(names, expected);
    // Nothing but the batch's three files anywhere in the staging folder,
    // nor beside it.
    const QString batch_name = QFileInfo(offer->Batch()).fileName();
    QCOMPARE(Tree(f.StagingPath()),
             QStringList({batch_name, batch_name + "/" + expected[0],
                          batch_name + "/" + expected[1], batch_name + "/" + expected[2]}));
    QVERIFY(!QFileInfo::exists(QFileInfo(f.StagingPath()).absolutePath() + "/escape.txt"));
    QVERIFY(!QFileInfo::exists(QFileInfo(f.StagingPath()).absolutePath() + "/abs.txt"));
  }

  void AnOfferExportsOnlyWhenAskedAndGoesWithItsBatch() {
    Fixture f;
    QVERIFY(f.store.Ok());
    const int album = f.store.Folder(kRootIndex, "Album");
    QVERIFY(f.store.File(album, "inner.bin", QByteArray(70000, 'i')));
    QVERIFY(f.store.File(kRootIndex, "notes.txt", "first line\n"));
    QVERIFY(f.store.File(kRootIndex, "left.txt", "not selected"));
    QVERIFY(f.Open());
    QVERIFY(f.Select({"Album", "notes.txt"}));
    std::unique_ptr<StagedFiles> offer(f.HandOut().OfferSelection());
    QVERIFY(offer);
    // What file managers read, and nothing exported for the offer alone.
    QCOMPARE(offer->formats(), QStringList({"text/uri-list", "x-special/gnome-copied-files"}));
    QVERIFY(!offer->Exported());
    QCOMPARE(Tree(f.StagingPath()), QStringList());
    QVERIFY(f.disks.lines.isEmpty());

    const QList<QUrl> urls = offer->urls();
    QCOMPARE(urls.size(), 2);
    const QString batch = offer->Batch();
    QCOMPARE(QFileInfo(batch).absolutePath(), f.StagingPath());
    QCOMPARE(urls, QList<QUrl>({QUrl::fromLocalFile(batch + "/Album"),
                                QUrl::fromLocalFile(batch + "/notes.txt")}));
    QCOMPARE(ReadAll(batch + "/notes.txt"), QByteArray("first line\n"));
    QCOMPARE(ReadAll(batch + "/Album/inner.bin"), QByteArray(70000, 'i'));
    QVERIFY(!QFileInfo::exists(batch + "/left.txt"));
    // The bytes each format carries, and the same files for a second request.
    QCOMPARE(offer->data("text/uri-list"), tovek::UriListBytes(urls));
    QCOMPARE(offer->data("x-special/gnome-copied-files"),
             "copy\n" + urls[0].toEncoded() + "\n" + urls[1].toEncoded());
    QCOMPARE(offer->urls(), urls);
    // Logged like any export, once per file.
    QStringList logged = f.disks.lines;
    logged.sort();
    QCOMPARE(logged.size(), 2);
    QVERIFY2(logged[0].contains("inner.bin") && logged[1].contains("notes.txt"),
             qPrintable(logged.join(',')));
    QVERIFY(f.messages.shown.isEmpty());
    // The batch waits while another program reads it, and goes once
    // nothing has used it for a while.
    QFile reader(batch + "/notes.txt");
    QVERIFY(reader.open(QIODevice::ReadOnly));
    offer.reset();
    QCOMPARE(f.HandOut().Remover().Waiting(), QStringList({batch}));
    // Kept past the quiet time while a reader has a file open.
    QTest::qWait(32000);
    QVERIFY(QFileInfo::exists(batch + "/notes.txt"));
    reader.close();
    // Looked at without opening it: a look inside would be a use.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(batch), 60000);
    QCOMPARE(Tree(f.StagingPath()), QStringList());
  }

  // Ctrl+C in the list and Ctrl+V in another folder: the copy comes in as
  // an import, with the name question where the name is taken.
  void ACopyPastedIntoAFolderIsImportedWithTheNameQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("report_bytes");
    QTest::newRow("into a folder without the name")
        << -1 << QStringList({"report.txt"}) << QByteArray("new report");
    QTest::newRow("replace") << int(tovek::ExistingFile::kReplace) << QStringList({"report.txt"})
                             << QByteArray("new report");
    QTest::newRow("skip") << int(tovek::ExistingFile::kSkip) << QStringList({"report.txt"})
                          << QByteArray("old");
    QTest::newRow("keep both") << int(tovek::ExistingFile::kKeepBoth)
                               << QStringList({"report.txt", "report (2).txt"})
                               << QByteArray("old");
  }
  void ACopyPastedIntoAFolderIsImportedWithTheNameQuestion() {
    QFETCH(int, answer);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, report_bytes);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "report.txt", "new report"));
    const int target = f.store.Folder(kRootIndex, "Target");
    if (answer >= 0) QVERIFY(f.store.File(target, "report.txt", "old"));
    QVERIFY(f.store.Engine().SaveStore().ok());
    QVERIFY(f.Open());
    int asked = 0;
    f.dlg->Importer()->Flow().SetAskExisting([&](QWidget*, const tovek::ExistingQuestion&, bool*) {
      ++asked;
      return static_cast<tovek::ExistingFile>(answer);
    });
    QVERIFY(f.Select({"report.txt"}));
    f.dlg->List()->setFocus();
    f.dlg->OnCommand(tovek::cmd::kCopy);
    QVERIFY(qobject_cast<const StagedFiles*>(QApplication::clipboard()->mimeData()));
    // Nothing is exported before the paste.
    QCOMPARE(Tree(f.StagingPath()), QStringList());
    f.dlg->List()->setCurrentIndex(ListRow(f.dlg.get(), "Target"));
    f.dlg->OnListDoubleClick();
    QCOMPARE(DisplayPath(f.dlg.get()), QString("H:/Target"));
    f.dlg->OnCommand(tovek::cmd::kPaste);
    QCOMPARE(asked, answer >= 0 ? 1 : 0);
    tovek::StoreEngine& engine = f.store.Engine();
    QCOMPARE(TestStore::Children(engine, target), names);
    const int report = TestStore::Child(engine, target, "report.txt");
    QCOMPARE(engine.Record(report).Size, report_bytes.size());
    QCOMPARE(TestStore::Children(engine, kRootIndex), QStringList({"report.txt", "Target"}));
    // The disk holds the same.
    tovek::StoreEngine fresh;
    QVERIFY(fresh.OpenStore(u"H:", f.store.Image().toStdString(), 0, 0).ok());
    QCOMPARE(TestStore::Children(fresh, target), names);
    // The program's end takes the offer off the clipboard and removes the
    // staging folder with the paste's batch.
    const QString staging = f.StagingPath();
    QVERIFY(!Tree(staging).isEmpty());
    f.dlg->done(QDialog::Rejected);
    QVERIFY(qobject_cast<const StagedFiles*>(QApplication::clipboard()->mimeData()) == nullptr);
    QVERIFY(!QFileInfo::exists(staging));
    QVERIFY(!QFileInfo::exists(staging + ".lock"));
  }

  // Files a file manager put on the clipboard come in, in either format.
  void FilesCopiedInAFileManagerArePastedIntoTheOpenFolder_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("uri list") << "text/uri-list";
    QTest::newRow("gnome copied files") << "x-special/gnome-copied-files";
  }
  void FilesCopiedInAFileManagerArePastedIntoTheOpenFolder() {
    QFETCH(QString, format);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.Open());
    QTemporaryDir local;
    QDir(local.path()).mkpath("Photos/Day");
    QFile one(local.path() + "/one.txt");
    QVERIFY(one.open(QIODevice::WriteOnly) && one.write("one") == 3);
    one.close();
    QFile day(local.path() + "/Photos/Day/a.bin");
    QVERIFY(day.open(QIODevice::WriteOnly) && day.write(QByteArray(5000, 'd')) == 5000);
    day.close();
    const QList<QUrl> urls = {QUrl::fromLocalFile(local.path() + "/one.txt"),
                              QUrl::fromLocalFile(local.path() + "/Photos")};
    auto* copied = new QMimeData;
    copied->setData(format, format == "text/uri-list" ? tovek::UriListBytes(urls)
                                                      : tovek::GnomeCopiedFilesBytes(urls));
    QApplication::clipboard()->setMimeData(copied);
    f.dlg->List()->setFocus();
    f.dlg->OnCommand(tovek::cmd::kPaste);
    tovek::StoreEngine& engine = f.store.Engine();
    QCOMPARE(TestStore::Children(engine, kRootIndex), QStringList({"one.txt", "Photos"}));
    const int photos = TestStore::Child(engine, kRootIndex, "Photos");
    const int inner = TestStore::Child(engine, TestStore::Child(engine, photos, "Day"), "a.bin");
    QCOMPARE(engine.Record(inner).Size, 5000);
    QVERIFY(ListRow(f.dlg.get(), "Photos").isValid());
  }

  void PasteIsOfferedOnlyWhenTheDiskCanBeWritten_data() {
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable") << true;
    QTest::newRow("browse only") << false;
  }
  void PasteIsOfferedOnlyWhenTheDiskCanBeWritten() {
    QFETCH(bool, writable);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.Open(writable ? QString() : QString("in use")));
    QCOMPARE(f.dlg->StoreWritable(), writable);
    QAction* paste = f.dlg->Actions().Action(tovek::cmd::kPaste);
    QCOMPARE(paste->isVisible(), writable);
    QCOMPARE(paste->isEnabled(), writable);
    // Copying out and opening need no writing.
    QVERIFY(f.dlg->Actions().Action(tovek::cmd::kCopy)->isEnabled());
    QVERIFY(f.dlg->Actions().Action(tovek::cmd::kOpenFile)->isEnabled());
  }

  void OpenGivesTheDesktopAReadOnlyCopyAndSaysSoOnce() {
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "alpha"));
    QVERIFY(f.store.File(kRootIndex, "b.txt", "beta"));
    QVERIFY(f.store.Folder(kRootIndex, "Folder") > 0);
    QVERIFY(f.Open());
    UrlCatcher desktop;
    for (const QString& name : {"a.txt", "b.txt"}) {
      QVERIFY(f.Select({name}));
      f.dlg->OnCommand(tovek::cmd::kOpenFile);
    }
    QCOMPARE(desktop.opened.size(), 2);
    for (int i = 0; i < 2; ++i) {
      const QString path = desktop.opened[i].toLocalFile();
      QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), f.StagingPath());
      QCOMPARE(desktop.modes[i], 0400);
    }
    QCOMPARE(QFileInfo(desktop.opened[0].toLocalFile()).fileName(), QString("a.txt"));
    QCOMPARE(desktop.contents, QList<QByteArray>({"alpha", "beta"}));
    QCOMPARE(f.Count(tovek::kTextOpenedCopyNotice), 1);
    QCOMPARE(f.disks.lines.size(), 2);
    // Open on a folder opens it in the list.
    QVERIFY(f.Select({"Folder"}));
    f.dlg->OnCommand(tovek::cmd::kOpenFile);
    QCOMPARE(desktop.opened.size(), 2);
    QCOMPARE(DisplayPath(f.dlg.get()), QString("H:/Folder"));
  }

  // A press on an entry and a move start a drag of the selection; a press
  // beside the entries draws a rubber band instead.
  void APressOnAnEntryAndAMoveStartADrag_data() {
    QTest::addColumn<bool>("on_entry");
    QTest::newRow("on an entry") << true;
    QTest::newRow("beside the entries") << false;
  }
  void APressOnAnEntryAndAMoveStartADrag() {
    QFETCH(bool, on_entry);
    Fixture f;
    QVERIFY(f.store.Ok());
    QVERIFY(f.store.File(kRootIndex, "a.txt", "alpha"));
    QVERIFY(f.store.File(kRootIndex, "b.txt", "beta"));
    QVERIFY(f.Open());
    QListView* list = f.dlg->List();
    QStringList offered;
    // The offer records the selection a drag would carry and ends it there.
    tovek::DragOut drag(list, [&]() -> QMimeData* {
      offered = tovek::SelectedEntryNames(list->selectionModel());
      return nullptr;
    });
    QVERIFY(f.Select({"a.txt", "b.txt"}));
    const QPoint start =
        on_entry ? list->visualRect(ListRow(f.dlg.get(), "b.txt")).center()
                 : QPoint(list->viewport()->width() - 5, list->viewport()->height() - 5);
    QVERIFY(!list->indexAt(start).isValid() || on_entry);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    const QPoint end = start - QPoint(QApplication::startDragDistance() + 40, 40);
    QMouseEvent move(QEvent::MouseMove, end, list->viewport()->mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
    if (on_entry) {
      QCOMPARE(offered, QStringList({"a.txt", "b.txt"}));
    } else {
      QCOMPARE(offered, QStringList());
    }
  }
};

TOVEK_GUI_TEST_MAIN(HandOutTest)
#include "hand_out_test.moc"
