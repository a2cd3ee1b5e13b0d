// The main window's logic without widgets: size texts, mirror paths, the
// location pair, listing order, the name rule, the save-to dialog's path
// rules and the StoreBrowser on a real store.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>
#include <vector>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/MainWindowSupport.h"
#include "widgets/FolderName.h"
#include "widgets/LocalFolderListing.h"
#include "widgets/MirrorPaths.h"
#include "widgets/SizeText.h"
#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreLocation.h"
#include "mainwindow/MainWindow.h"
#include "store/StoreFormat.h"
#include "transfers/LocalVolumes.h"
#include "widgets/TextIds.h"

using tovek::MirrorKind;
using tovek::StatusPaneWidths;
using tovek::StoreBrowser;

namespace {

// Gives the permission bits, with setuid, setgid and sticky included by the 07777 mask, or -1 when
// stat() fails. A missing path therefore fails a comparison with 0700. stat() follows links, so
// for a link this is the mode of its target.
int Mode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Creates the file or empties an existing one, then writes the bytes. The QFile destructor closes
// and flushes it, so the content is on disk when this returns. A failing QVERIFY leaves only this
// helper: the test is marked as failed, but the calling function runs on.
void Touch(const QString& path, const QByteArray& bytes = {}) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without the ending, which then runs once per row. There are no member
// fields: each test builds its own folders and store.
class MirrorLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void FormatSize_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 the number is whole and has no fraction; from 1024 on it has one decimal.
    QTest::newRow("zero") << 0.0 << "0 B";
    QTest::newRow("8 bytes, no fraction") << 8.0 << "8 B";
    QTest::newRow("1023") << 1023.0 << "1023 B";
    QTest::newRow("1024 is 1 KiB") << 1024.0 << "1.0 KiB";
    QTest::newRow("1536") << 1536.0 << "1.5 KiB";
    // 1048575 / 1024 is 1023.999, which one decimal would print as "1024.0 KiB". The unit
    // therefore has to take the rounding into account and step up to MiB.
    QTest::newRow("just below 1 MiB rounds up to it") << 1048575.0 << "1.0 MiB";
    QTest::newRow("1 MiB") << 1048576.0 << "1.0 MiB";
    QTest::newRow("1.5 MiB") << 1572864.0 << "1.5 MiB";
    QTest::newRow("2.5 MiB") << 2621440.0 << "2.5 MiB";
    QTest::newRow("1 GiB") << 1073741824.0 << "1.0 GiB";
    QTest::newRow("8 GiB") << 8589934592.0 << "8.0 GiB";
  }
  void FormatSize() {
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(tovek::FormatSize(bytes), text);
  }

  void FreeSpaceText_data() {
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing free") << 0.0 << "0 B";
    QTest::newRow("512 whole bytes") << 512.0 << "512 B";
    QTest::newRow("1023") << 1023.0 << "1023 B";
    QTest::newRow("1024 as KiB") << 1024.0 << "1.0 KiB";
    // A negative value stays in plain bytes whatever its size: it is not scaled to "-4.0 KiB".
    QTest::newRow("overfull shows the deficit") << -4096.0 << "-4096 B";
  }
  void FreeSpaceText() {
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(tovek::FreeSpaceText(bytes), text);
  }

  // The root name is the last part of the device path. It becomes a folder name under the mirror
  // base, so input that yields no usable name falls back to "disk".
  void RootNameFromDevicePath_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::newRow("block device") << "/dev/sdb"
                                  << "sdb";
    QTest::newRow("image") << "/var/tmp/demo.img"
                           << "demo.img";
    QTest::newRow("no slash") << "demo.img"
                              << "demo.img";
    // The trailing slash has to go before the last part is taken, or the name would be empty and
    // end up as "disk".
    QTest::newRow("trailing slash") << "/dev/loop0/"
                                    << "loop0";
    QTest::newRow("empty") << ""
                           << "disk";
    QTest::newRow("root only") << "/"
                               << "disk";
    // Taken as it stands, ".." would make the mirror root the parent of the base folder.
    QTest::newRow("dot dot") << "/var/.."
                             << "disk";
  }
  void RootNameFromDevicePath() {
    QFETCH(QString, device);
    QFETCH(QString, name);
    QCOMPARE(tovek::MirrorPaths::RootName(device), name);
  }

  void GetMirrorPathGivesTheThreeFolders() {
    // The base is given with a trailing slash and comes back without it, so the joined paths below
    // hold no double slash. CONFIG lies beside the device's folder, not in it.
    const tovek::MirrorPaths paths("/run/user/7/tovek/NORVALEDATA/", "/dev/sdc");
    QCOMPARE(paths.GetMirrorPath(MirrorKind::kMirrorBase), "/run/user/7/tovek/NORVALEDATA");
    QCOMPARE(paths.GetMirrorPath(MirrorKind::kMirrorRoot), "/run/user/7/tovek/NORVALEDATA/sdc");
    QCOMPARE(paths.GetMirrorPath(MirrorKind::kConfigFolder),
             "/run/user/7/tovek/NORVALEDATA/CONFIG");
  }

  void DefaultBaseIsInTheRuntimeFolderElseTheCache() {
    // The environment belongs to the whole process, so the value is kept here and put back at the
    // end for the tests that follow.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCOMPARE(tovek::MirrorPaths::DefaultBase(), runtime.path() + "/tovek/NORVALEDATA");
    qunsetenv("XDG_RUNTIME_DIR");
    // Qt is asked for the cache folder instead of a fixed path being written here, so the test
    // holds for any home folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QCOMPARE(tovek::MirrorPaths::DefaultBase(), cache + "/tovek/NORVALEDATA");
    qputenv("XDG_RUNTIME_DIR", saved);
  }

  void MakePrivateFolderClosesBaseAndTovekFolder() {
    QTemporaryDir dir;
    const QString base = dir.path() + "/tovek/NORVALEDATA";
    // Neither "tovek" nor the base exists yet, so the call has to make both levels and give both
    // mode 0700.
    QVERIFY(tovek::MakePrivateFolder(base));
    QCOMPARE(Mode(base), 0700);
    QCOMPARE(Mode(dir.path() + "/tovek"), 0700);
    // An existing, too open folder is closed as well.
    ::chmod(QFile::encodeName(base).constData(), 0755);
    QVERIFY(tovek::MakePrivateFolder(base));
    QCOMPARE(Mode(base), 0700);
    // A link in its place is refused, not followed.
    const QString link = dir.path() + "/tovek/LINKED";
    // QFile::link() takes the target first, then the name of the link. The target is an existing
    // folder, so a check that followed the link would find nothing to object to; the refusal has
    // to come from looking at the link itself.
    QVERIFY(QFile::link(dir.path(), link));
    QVERIFY(!tovek::MakePrivateFolder(link));
  }

  // Enter() adds a name to the local path and the display path at once, and Up() takes one off
  // both, so the two cannot drift apart.
  void LocationPairFollowsTheFolderNames() {
    tovek::StoreLocation location("/m/sdb", "H:");
    QCOMPARE(location.LocalFolder(), "/m/sdb");
    QCOMPARE(location.DisplayPath(), "H:");
    location.Enter("A");
    location.Enter("B");
    QCOMPARE(location.LocalFolder(), "/m/sdb/A/B");
    QCOMPARE(location.DisplayPath(), "H:/A/B");
    // These two build the path of an entry in the current folder without moving the location.
    QCOMPARE(location.DisplayFormOf("report.doc"), "H:/A/B/report.doc");
    QCOMPARE(location.LocalPathOf("report.doc"), "/m/sdb/A/B/report.doc");
    QVERIFY(location.Up());
    QCOMPARE(location.DisplayPath(), "H:/A");
    QVERIFY(location.Up());
    // Two folders were entered, so the third Up() is already at the top: it returns false and
    // leaves the location at the root.
    QVERIFY(!location.Up());
    QCOMPARE(location.LocalFolder(), "/m/sdb");
  }

  // The drive text in front is replaced by the local root: "H:/A/f.txt" without "H:" leaves
  // "/A/f.txt", which goes behind "/m/sdb". Text too short to hold the drive gives the root
  // itself.
  void MirrorFormOfDisplayForm_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("mirror");
    QTest::newRow("file in folder") << "H:/A/f.txt"
                                    << "/m/sdb/A/f.txt";
    QTest::newRow("drive alone") << "H:"
                                 << "/m/sdb";
    QTest::newRow("shorter than the drive text") << "H"
                                                 << "/m/sdb";
  }
  void MirrorFormOfDisplayForm() {
    QFETCH(QString, display);
    QFETCH(QString, mirror);
    const tovek::StoreLocation location("/m/sdb", "H:");
    QCOMPARE(location.MirrorFormOf(display), mirror);
  }

  void ListViewOrderPutsFoldersFirstReversed() {
    const std::vector<tovek::LocalEntry> listing = {{"a", false},
                                                    {"b", false},
                                                    {"X", true},
                                                    {"Y", true}};
    QStringList names;
    for (const auto& e : tovek::ListViewOrder(listing)) names << e.name;
    // The folders X, Y come out as Y, X and ahead of the files, while the files keep the order
    // they had.
    QCOMPARE(names, QStringList({"Y", "X", "a", "b"}));
  }

  void ListLocalFolderSortsAndTellsFolders() {
    QTemporaryDir dir;
    // Folders and files are made in reverse order of name, so the expected view does not simply
    // mirror the order of creation.
    QDir(dir.path()).mkdir("Y");
    QDir(dir.path()).mkdir("X");
    Touch(dir.path() + "/b");
    Touch(dir.path() + "/a");
    std::vector<tovek::LocalEntry> entries;
    // ListLocalFolder() returns 1 on success and 255 when the folder cannot be listed.
    QCOMPARE(tovek::ListLocalFolder(dir.path(), &entries), 1);
    QStringList view;
    for (const auto& e : tovek::ListViewOrder(entries)) view << e.name;
    QCOMPARE(view, QStringList({"Y", "X", "a", "b"}));
    QCOMPARE(tovek::ListLocalFolder(dir.path() + "/missing", &entries), 255);
    // The vector still held the four entries of the first listing, so this shows that a failed
    // call empties it and leaves no stale names to the caller.
    QVERIFY(entries.empty());
  }

  void FolderLinksListedByPolicy_data() {
    QTest::addColumn<int>("policy");
    QTest::addColumn<QStringList>("view");
    // Mirror: a link is never walked into, so it stands among the files.
    QTest::newRow("as files") << int(tovek::FolderLinks::kAsFiles)
                              << QStringList({"Real", "dangling", "file.txt", "linked"});
    // Browsing the computer: a link to a folder is that folder.
    QTest::newRow("as folders") << int(tovek::FolderLinks::kAsFolders)
                                << QStringList({"Real", "linked", "dangling", "file.txt"});
  }
  void FolderLinksListedByPolicy() {
    QFETCH(int, policy);
    QFETCH(QStringList, view);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Real"));
    Touch(dir.path() + "/file.txt");
    QVERIFY(QFile::link(dir.path() + "/Real", dir.path() + "/linked"));
    // The target is never made. A dangling link must still be listed, and as a file under both
    // policies, since there is no folder behind it.
    QVERIFY(QFile::link(dir.path() + "/gone", dir.path() + "/dangling"));
    std::vector<tovek::LocalEntry> entries;
    // The policy travels through the table as an int and is turned back into the enum here.
    QCOMPARE(tovek::ListLocalFolder(dir.path(), &entries, tovek::FolderLinks(policy)), 1);
    QStringList names;
    for (const auto& e : tovek::ListViewOrder(entries)) names << e.name;
    // ListViewOrder() reverses the folders, so "Real" ahead of "linked" in the second row means
    // that the listing itself has "linked" first: names are ordered without regard to case.
    QCOMPARE(names, view);
  }

  // 0 means that the name is accepted; any other value is the id of the warning text to show.
  void CheckFolderName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("warning");
    QTest::newRow("plain") << "Reports 2024" << 0;
    QTest::newRow("empty") << "" << tovek::kTextEmptyName;
    QTest::newRow("colon") << "a:b" << tovek::kTextForbiddenCharacter;
    QTest::newRow("slash") << "a/b" << tovek::kTextForbiddenCharacter;
    QTest::newRow("backslash") << "a\\b" << tovek::kTextForbiddenCharacter;
    QTest::newRow("question") << "why?" << tovek::kTextForbiddenCharacter;
    QTest::newRow("angle") << "<x>" << tovek::kTextForbiddenCharacter;
    QTest::newRow("quote") << "say \"hi\"" << tovek::kTextForbiddenCharacter;
    QTest::newRow("bar") << "a|b" << tovek::kTextForbiddenCharacter;
    QTest::newRow("star") << "*.txt" << tovek::kTextForbiddenCharacter;
    // White space alone has a warning of its own, apart from the one for the empty name, and a tab
    // counts as white space too.
    QTest::newRow("spaces only") << "   " << tovek::kTextBlankName;
    QTest::newRow("tab and space") << "\t " << tovek::kTextBlankName;
    // Only a name made up wholly of blanks is refused; blanks at the ends do not matter to this
    // check.
    QTest::newRow("spaces around a name pass") << " a " << 0;
    QTest::newRow("dot") << "." << tovek::kTextDotName;
    QTest::newRow("dot dot") << ".." << tovek::kTextDotName;
    QTest::newRow("three dots pass") << "..." << 0;
    // Length is no concern of this rule. The limit is enforced by StoreBrowser::CreateFolder(),
    // which answers kTooLong.
    QTest::newRow("long names pass") << QString(300, 'n') << 0;
  }
  void CheckFolderName() {
    QFETCH(QString, name);
    QFETCH(int, warning);
    QCOMPARE(tovek::CheckFolderName(name), warning);
  }

  void ParentFolder_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    // at_top tells whether the returned parent is the root, not whether the given path was:
    // "/home" gives "/" and true.
    QTest::addColumn<bool>("at_top");
    QTest::newRow("two levels") << "/home/ann/out"
                                << "/home/ann" << false;
    QTest::newRow("first level") << "/home"
                                 << "/" << true;
    // The slash is dropped first; otherwise the parent of "/home/ann/" would come out as
    // "/home/ann", the same folder again.
    QTest::newRow("trailing slash") << "/home/ann/"
                                    << "/home" << false;
    QTest::newRow("root stays") << "/"
                                << "/" << true;
  }
  void ParentFolder() {
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QFETCH(bool, at_top);
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // test.
    bool top = !at_top;
    QCOMPARE(tovek::ParentFolder(path, &top), parent);
    QCOMPARE(top, at_top);
  }

  void JoinLocalPathDoesNotDoubleTheRootSlash() {
    QCOMPARE(tovek::JoinLocalPath("/", "f.txt"), "/f.txt");
    QCOMPARE(tovek::JoinLocalPath("/home/ann", "f.txt"), "/home/ann/f.txt");
  }

  void SaveTargetsLeaveRemovableAndReadOnlyVolumesOut() {
    // A fake sysfs: sda (fixed, SATA), sdb (USB stick), mmcblk0 (removable
    // card reader) with one partition each.
    QTemporaryDir sys;
    const QString devices = sys.path() + "/devices";
    // The stick reports removable "0" and is told only by the "usb2" in its device path; the card
    // reader is the reverse, with a plain bus and removable "1". Both signs are therefore needed.
    const struct {
      const char* disk;
      const char* part;
      const char* bus;
      const char* removable;
    } disks[] = {{"sda", "sda1", "/pci0/ata1", "0"},
                 {"sdb", "sdb1", "/pci0/usb2/2-1", "0"},
                 {"mmcblk0", "mmcblk0p1", "/pci0/mmc0", "1"}};
    QDir().mkpath(sys.path() + "/class/block");
    for (const auto& d : disks) {
      const QString disk = devices + d.bus + "/block/" + d.disk;
      QDir().mkpath(disk + '/' + d.part);
      // The "removable" file exists for the whole disk only, so a partition such as sdb1 has to be
      // judged by the disk folder above it.
      Touch(disk + "/removable", d.removable);
      Touch(disk + '/' + d.part + "/partition", "1");
      // As in the real sysfs, class/block holds links into the device tree. The bus shows only in
      // the path the link leads to, so the link has to be resolved.
      QVERIFY(QFile::link(disk, sys.path() + "/class/block/" + d.disk));
      QVERIFY(QFile::link(disk + '/' + d.part, sys.path() + "/class/block/" + d.part));
    }
    QVERIFY(!tovek::IsRemovableDevice("/dev/sda1", sys.path()));
    QVERIFY(tovek::IsRemovableDevice("/dev/sdb1", sys.path()));
    QVERIFY(tovek::IsRemovableDevice("/dev/sdb", sys.path()));
    QVERIFY(tovek::IsRemovableDevice("/dev/mmcblk0p1", sys.path()));
    // A source that is no device has no entry in sysfs and counts as not removable.
    QVERIFY(!tovek::IsRemovableDevice("tmpfs", sys.path()));

    QTemporaryDir mounts;
    for (const char* m : {"home", "data", "stick", "card", "ro"}) QDir(mounts.path()).mkdir(m);
    Touch(mounts.path() + "/hosts");
    const QString m = mounts.path();
    // Each entry is mount point, device and read-only flag. The list mixes good targets with one
    // case for each reason to leave a volume out.
    const std::vector<tovek::MountedVolume> volumes = {
        {"/", "/dev/sda1", false},          {m + "/data", "/dev/sda1", false},
        {m + "/stick", "/dev/sdb1", false}, {m + "/card", "/dev/mmcblk0p1", false},
        {m + "/ro", "/dev/sda1", true},     {m + "/hosts", "/dev/sda1", false},
        {"/", "/dev/sda1", false},
    };
    // The home folder comes first, then the volumes in their given order. "stick" and "card" drop
    // out as removable, "ro" as read-only, "hosts" because it is a file and not a folder, and the
    // second "/" as a duplicate.
    QCOMPARE(tovek::SaveTargetRoots(m + "/home", volumes, sys.path()),
             QStringList({m + "/home", "/", m + "/data"}));
  }

  void StatusPanesTakeTheirShareOfTheWidth() {
    // The results match 40, 25, 11 and 12 percent of 1001 with the fraction dropped, for example
    // 400.4 to 400. The fourth pane gets the 70 passed in, whatever the total width.
    const std::array<int, 5> w = StatusPaneWidths(1001, 70);
    QCOMPARE(w[0], 400);
    QCOMPARE(w[1], 250);
    QCOMPARE(w[2], 110);
    QCOMPARE(w[3], 70);
    QCOMPARE(w[4], 120);
  }

  // ---- StoreBrowser on a real store ----

  void BuildMirrorMakesFoldersPlaceholdersAndNodes() {
    TestStore store;
    QVERIFY(store.Ok());
    const int a = store.Folder(tovek::kRootIndex, "A");
    QVERIFY(a > 0);
    QVERIFY(store.Folder(a, "B") > 0);
    QVERIFY(store.File(a, "f.txt", "twelve bytes"));
    StoreBrowser browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()),
                         "H:");
    // BuildMirror() returns 1 on success. The location and the nodes used below are read after it
    // has run.
    QCOMPARE(browser.BuildMirror(), 1);
    const QString root = store.MirrorBase() + "/disk.img";
    QCOMPARE(browser.Location().LocalFolder(), root);
    QVERIFY(QFileInfo(root + "/A").isDir());
    QVERIFY(QFileInfo(root + "/A/B").isDir());
    // The local file is only a placeholder of 0 bytes; the real size of 12 is kept in the node.
    QCOMPARE(QFileInfo(root + "/A/f.txt").size(), 0);
    QVERIFY(QFileInfo(store.MirrorBase() + "/CONFIG").isDir());
    QCOMPARE(Mode(store.MirrorBase()), 0700);
    tovek::EntryNode* node = nullptr;
    for (const char* rel : {"/A", "/A/B", "/A/f.txt"}) {
      QVERIFY(tovek::FindNode(browser.RootNode(), (root + rel).toStdString(), &node));
    }
    // node still points to the last path of the loop, "/A/f.txt", whose content "twelve bytes" is
    // 12 characters long.
    QCOMPARE(node->size, 12);
    // The size of a folder is that of its content: the 12 bytes of f.txt, with the empty folder B
    // adding nothing.
    QCOMPARE(StoreBrowser::EntrySize(browser.ChildNode("A")), 12);
  }

  // Entries of one name get local names of their own (the first keeps
  // the name, the next is "name (2)"), each folder with its own entries.
  void EntriesOfOneNameGetLocalNamesOfTheirOwn() {
    TestStore store;
    QVERIFY(store.Ok());
    // The store accepts the same name twice under one parent and gives each folder its own index;
    // a local file system cannot, hence the changed local names.
    const int first = store.Folder(tovek::kRootIndex, "D");
    const int second = store.Folder(tovek::kRootIndex, "D");
    QVERIFY(first > 0 && second > 0 && first != second);
    QVERIFY(store.File(first, "one.txt", "1"));
    QVERIFY(store.File(second, "two.txt", "22"));
    QVERIFY(store.File(tovek::kRootIndex, "same.txt", "3"));
    QVERIFY(store.File(tovek::kRootIndex, "same.txt", "4444"));
    StoreBrowser browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()),
                         "H:");
    QCOMPARE(browser.BuildMirror(), 1);
    const QString root = browser.Location().LocalFolder();
    std::vector<tovek::LocalEntry> entries;
    QCOMPARE(tovek::ListLocalFolder(root, &entries), 1);
    QStringList at_root;
    for (const auto& e : entries) at_root << e.name;
    at_root.sort();
    // For a file the number goes before the extension, so the local name keeps its type. In this
    // sort "same (2).txt" precedes "same.txt" because a space comes before a dot.
    QCOMPARE(at_root, QStringList({"D", "D (2)", "same (2).txt", "same.txt"}));
    for (const auto& [folder, file] : {std::pair<QString, QString>{"D", "one.txt"},
                                       std::pair<QString, QString>{"D (2)", "two.txt"}}) {
      QStringList inside;
      QCOMPARE(tovek::ListLocalFolder(root + "/" + folder, &entries), 1);
      for (const auto& e : entries) inside << e.name;
      QCOMPARE(inside, QStringList({file}));
    }
    // Each name leads to its own entry.
    QCOMPARE(browser.ChildNode("D")->index, first);
    // Lookups go by the local name, so "D (2)" must lead to the second store folder although its
    // stored name is "D".
    QCOMPARE(browser.ChildNode("D (2)")->index, second);
    // The contents "3" and "4444" differ in length, so the sizes 1 and 4 show which of the two
    // entries was found.
    QCOMPARE(browser.ChildNode("same.txt")->size, 1);
    QCOMPARE(browser.ChildNode("same (2).txt")->size, 4);
    const StoreBrowser::ListOpen open = browser.OpenListEntry("D (2)");
    QCOMPARE(open.kind, StoreBrowser::EntryKind::kFolder);
    QCOMPARE(open.node->index, second);
  }

  void BuildMirrorRemovesAnOlderDisksMirror() {
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(tovek::MakePrivateFolder(store.MirrorBase()));
    // A folder for another device under the same base, with a file two levels down, so removing it
    // has to be recursive.
    QDir().mkpath(store.MirrorBase() + "/sdx/Secret");
    Touch(store.MirrorBase() + "/sdx/Secret/names.txt");
    StoreBrowser browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()),
                         "H:");
    QCOMPARE(browser.BuildMirror(), 1);
    QVERIFY(!QFileInfo::exists(store.MirrorBase() + "/sdx"));
    QVERIFY(QFileInfo(store.MirrorBase() + "/disk.img").isDir());
    // Wiping leaves nothing behind.
    QVERIFY(browser.WipeMirror());
    QVERIFY(!QFileInfo::exists(store.MirrorBase()));
  }

  void BuildMirrorReplacesAPlainFileOrLinkAtTheBase() {
    TestStore store;
    QVERIFY(store.Ok());
    QTemporaryDir elsewhere;
    Touch(elsewhere.path() + "/keep.txt");
    // Only the parent of the base is made, leaving the name of the base itself free for the link.
    QDir().mkpath(QFileInfo(store.MirrorBase()).absolutePath());
    QVERIFY(QFile::link(elsewhere.path(), store.MirrorBase()));
    StoreBrowser browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()),
                         "H:");
    QCOMPARE(browser.BuildMirror(), 1);
    QVERIFY(QFileInfo::exists(elsewhere.path() + "/keep.txt"));  // not followed
    QVERIFY(!QFileInfo(store.MirrorBase()).isSymLink());
    // Clears the base so that a plain file can take its place; the same browser then has to build
    // the mirror a second time.
    QVERIFY(browser.WipeMirror());
    Touch(store.MirrorBase(), "plain");
    QCOMPARE(browser.BuildMirror(), 1);
    QVERIFY(QFileInfo(store.MirrorBase()).isDir());
  }

  void NavigationKeepsTheLocationPairAndNodeTogether() {
    TestStore store;
    QVERIFY(store.Ok());
    const int a = store.Folder(tovek::kRootIndex, "A");
    const int b = store.Folder(a, "B");
    QVERIFY(store.Folder(b, "C") > 0);
    StoreBrowser browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()),
                         "H:");
    QCOMPARE(browser.BuildMirror(), 1);
    QCOMPARE(browser.OpenFolder({"A", "B", "C"}), 1);
    QCOMPARE(browser.Location().DisplayPath(), "H:/A/B/C");
    // The node and the location are two records of the same place, and they must name the same
    // local folder after every move.
    QCOMPARE(QString::fromStdString(browser.CurrentNode()->path), browser.Location().LocalFolder());
    // A path with a missing folder gives -1 and must leave the location and its display text as
    // they were, not stop part of the way down.
    QCOMPARE(browser.OpenFolder({"A", "missing"}), -1);
    QCOMPARE(browser.Location().DisplayPath(), "H:/A/B/C");  // unchanged
    QVERIFY(browser.Back());
    QCOMPARE(browser.CurrentNode()->index, b);
    QVERIFY(browser.Back());
    QVERIFY(browser.Back());
    // Three steps lead from C over B and A to the root. A fourth has nowhere to go and returns
    // false.
    QVERIFY(!browser.Back());
    QCOMPARE(browser.CurrentNode(), browser.RootNode());
    // A name without a node is reported through the kind, so callers have to check that before
    // they use the node.
    QCOMPARE(browser.OpenListEntry("nothing").kind, StoreBrowser::EntryKind::kNoNode);
  }

  void CreateFolderRefusalsLeaveNoMirrorFolderWithoutStoreFolder() {
    TestStore store;
    QVERIFY(store.Ok());
    QVERIFY(store.File(tovek::kRootIndex, "report.doc", "x"));
    StoreBrowser browser(&store.Engine(), tovek::MirrorPaths(store.MirrorBase(), store.Image()),
                         "H:");
    QCOMPARE(browser.BuildMirror(), 1);
    QString reason;
    tovek::EntryNode* node = nullptr;
    // The name is taken by a file, not a folder, and that is enough for kExists: both kinds share
    // one set of names here.
    QCOMPARE(browser.CreateFolder("report.doc", &reason, &node), StoreBrowser::NewFolder::kExists);
    // The slash would name a folder inside another one, which cannot be made as a single local
    // folder.
    QCOMPARE(browser.CreateFolder("a/b", &reason, &node), StoreBrowser::NewFolder::kLocalRefused);

    // One past the longest stored name: refused before anything is made.
    const QString long_name(100, QLatin1Char('n'));
    QCOMPARE(browser.CreateFolder(long_name, &reason, &node), StoreBrowser::NewFolder::kTooLong);
    // None of the three refusals above has set the node, so it is still the null it started as.
    QVERIFY(node == nullptr);
    QVERIFY(!QFileInfo::exists(browser.Location().LocalPathOf(long_name)));
    // The store is checked as well as the mirror: after the refusals it holds nothing but the file
    // made at the start.
    QCOMPARE(TestStore::Children(store.Engine(), tovek::kRootIndex), QStringList({"report.doc"}));

    // 99 characters is the longest name that fits; the 100 above was one too many.
    const QString longest(99, QLatin1Char('n'));
    QCOMPARE(browser.CreateFolder(longest, &reason, &node), StoreBrowser::NewFolder::kCreated);
    QVERIFY(node != nullptr);
    // A created folder has to appear in three places that agree: the node tree, the local mirror
    // and the store, where the index must be the one kept in the node.
    QCOMPARE(node->parent, browser.RootNode());
    QCOMPARE(QString::fromStdString(node->path), browser.Location().LocalPathOf(longest));
    QVERIFY(QFileInfo(browser.Location().LocalPathOf(longest)).isDir());
    QCOMPARE(TestStore::Child(store.Engine(), tovek::kRootIndex, longest), node->index);
  }
};

// Q_OBJECT is used in a .cpp file here, so the output of moc has to be included after the class;
// without it the meta object would be missing at link time.
TOVEK_GUI_TEST_MAIN(MirrorLogicTest)
#include "mirror_logic_test.moc"
