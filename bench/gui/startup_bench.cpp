// From the password's Return to the main window on a full store: what the
// program does after the password dialog accepts (open the store as a job,
// check it, make the main window, build its mirror and views, show it and
// paint it once), timed on a store of 12,193 entries, against the password
// check alone in the same run.  Offscreen unless QT_QPA_PLATFORM says
// otherwise.  Parts of the window's start are also timed alone, to show
// where the time goes.
//   startup_bench [rounds]     (default 5; medians are printed)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeDiskLibrary.h"
#include "tests/support/GuiTestSupport.h"
#include "device/Password.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/StoreBrowser.h"
#include "mainwindow/StoreModel.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "widgets/JobRunner.h"
#include "widgets/MirrorPaths.h"
#include "widgets/ShellIcons.h"

namespace {

// 12 folders of 1015 empty files in one folder at the root: 12,193 entries.
constexpr int kFolders = 12;
constexpr int kFilesPerFolder = 1015;
constexpr int kEntries = 1 + kFolders + kFolders * kFilesPerFolder;
const std::u16string kPassword = u"bench-pass";

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "startup_bench: %s\n", what);
  std::exit(1);
}

double Ms(const std::function<void()>& work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A formatted image holding the full tree of empty files.
void MakeFullStore(const QString& dir, const QString& image) {
  QFile file(image);
  if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20)) Die("image");
  file.close();
  if (!tovek::FormatArea(tovek::Env::Default(), image.toStdString(), {}).ok()) Die("format");
  const QString tree = dir + "/tree/Everything";
  for (int f = 0; f < kFolders; ++f) {
    const QString folder = QStringLiteral("%1/Folder %2").arg(tree).arg(f);
    if (!QDir().mkpath(folder)) Die("local tree");
    for (int i = 0; i < kFilesPerFolder; ++i) {
      QFile empty(QStringLiteral("%1/document %2.txt").arg(folder).arg(i));
      if (!empty.open(QIODevice::WriteOnly)) Die("local file");
    }
  }
  tovek::StoreEngine engine;
  if (!engine.OpenStore(u"H:", image.toStdString(), 0, 0).ok()) Die("open for filling");
  tovek::TransferReport report;
  int top = 0;
  if (!engine.ImportFolder(tovek::kRootIndex, tree.toStdString(), &top, &report).ok() ||
      !report.failures.empty() || !engine.SaveStore().ok()) {
    Die("fill");
  }
  QDir(dir + "/tree").removeRecursively();
}

// Waits until the window is on the screen and has painted.
void WaitShown(QWidget* window) {
  while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The mirror goes where the program puts its own (the runtime folder, a
  // memory file system on a desktop), in a folder of its own.
  const QString mirror_base = tovek::MirrorPaths::DefaultBase() + "-startup-bench";
  InitGuiTest();
  LanguageSandbox language("english");
  QTemporaryDir dir(QDir::tempPath() + "/tovek-startup-bench-XXXXXX");
  if (!dir.isValid()) Die("temporary folder");
  const QString image = dir.path() + "/full.img";
  MakeFullStore(dir.path(), image);
  std::string verifier;
  if (!tovek::MakePasswordVerifier(kPassword, &verifier).ok()) Die("verifier");
  FakeDiskLibrary disks;
  disks.AddDisk(FakeDiskLibrary::MakeDisk(u'H', 1, u"bench"));

  const char* kPhases[] = {"password check",
                           "open store (job)",
                           "check store",
                           "window made",
                           "initialise (mirror, model, views)",
                           "show and paint"};
  // The icons: what the model would spend if it looked one up for every
  // entry at the start.
  const char* kParts[] = {"mirror built", "model: root and one folder listed",
                          "a type icon for each entry"};
  std::map<std::string, std::vector<double>> ms;
  std::vector<double> after_password;
  for (int round = 0; round < rounds; ++round) {
    ms["password check"].push_back(Ms([&] {
      if (!tovek::PasswordMatches(verifier, kPassword)) Die("password");
    }));
    tovek::StoreEngine engine;
    tovek::Status opened;
    ms["open store (job)"].push_back(Ms([&] {
      tovek::RunInJob(QStringLiteral("Opening"), [&] {
        opened = engine.OpenStore(u"H:", image.toStdString(), 0, 0);
      }).IgnoreError();  // a refusal shows as the failed open below
    }));
    if (!opened.ok()) Die("open");
    ms["check store"].push_back(Ms([&] {
      if (tovek::HasDamage(engine.CheckStore())) Die("damaged");
    }));
    const QString mirror = mirror_base + QString::number(round);
    std::unique_ptr<tovek::MainWindow> window;
    ms["window made"].push_back(Ms([&] {
      window =
          std::make_unique<tovek::MainWindow>(&engine, &disks, tovek::SelectedDisk{image, "H:"},
                                              nullptr, mirror);
      window->SetStoreChecked();  // as the program does after its check
    }));
    ms["initialise (mirror, model, views)"].push_back(Ms([&] {
      if (window->Initialise() != 1) Die("initialise");
    }));
    ms["show and paint"].push_back(Ms([&] {
      window->show();
      WaitShown(window.get());
    }));
    if (window->Model()->rowCount(window->Model()->RootIndex()) != 1) Die("not listed");
    double sum = 0;
    for (const char* phase : kPhases) {
      if (std::string(phase) != "password check") sum += ms[phase].back();
    }
    after_password.push_back(sum);
    window->done(0);

    // The window's start in parts, each alone on the same open store.
    tovek::StoreBrowser browser(&engine, tovek::MirrorPaths(mirror + "-parts", image), "H:");
    ms["mirror built"].push_back(Ms([&] { browser.BuildMirror(); }));
    ms["model: root and one folder listed"].push_back(Ms([&] {
      tovek::StoreModel model(&browser);
      const QModelIndex folder = model.FolderIndex({"Everything", "Folder 0"});
      if (model.rowCount(folder) != kFilesPerFolder) Die("folder not listed");
    }));
    ms["a type icon for each entry"].push_back(Ms([&] {
      const QString folder = browser.Location().MirrorRoot() + "/Everything/Folder 0";
      for (int i = 0; i < kEntries; ++i) {
        GetShellIcons(QStringLiteral("%1/document %2.txt").arg(folder).arg(i % kFilesPerFolder));
      }
    }));
    browser.WipeMirror();
  }

  std::printf(
      "From the password's Return to the main window, a store of %d entries, "
      "mirror in %s (median of %d rounds):\n",
      kEntries, qPrintable(mirror_base), rounds);
  for (const char* phase : kPhases) {
    std::printf("  %-40s %8.1f ms\n", phase, Median(ms[phase]));
  }
  std::printf(" where the window's start goes, each part alone:\n");
  for (const char* part : kParts) std::printf("  %-40s %8.1f ms\n", part, Median(ms[part]));
  const double check = Median(ms["password check"]);
  const double rest = Median(after_password);
  std::printf("  after the password check, all phases  %8.1f ms\n", rest);
  std::printf("  from Return (check + the rest)         %8.1f ms (goal <= 500 ms)\n", check + rest);
  std::printf("  ratio from Return / password check alone: %.2f\n", (check + rest) / check);
  return 0;
}
