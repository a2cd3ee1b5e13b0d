#include "app/ProgramMain.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TovekApp.h"
#include "device/LinuxDiskLibrary.h"
#include "store/StoreEngine.h"
#include "widgets/AppContext.h"
#include "TovekVersion.h"

namespace {

void PrintUsage() {
  std::fputs(
      "usage: tovek [--disk PATH]...\n"
      "  --disk PATH  also list this disk image or block device for this run\n"
      "  --version    the version\n"
      "  --help       this text\n",
      stdout);
}

}  // namespace

namespace tovek {

std::unique_ptr<LinuxDiskLibrary> CreateProgramDiskLibrary(
    const std::vector<std::string>& extra_disks) {
  // The --disk paths join the list in the library's one disk order, so
  // the letters here are the ones tovek-cli gives the same disks.
  DiskLibraryOptions options;
  options.extra_disks = extra_disks;
  std::unique_ptr<LinuxDiskLibrary> disks = CreateDiskLibrary(options);
  // A disk that cannot be used is said at once.
  disks->Discover();
  for (const std::string& problem : disks->Problems()) {
    std::fprintf(stderr, "tovek: %s\n", problem.c_str());
  }
  return disks;
}

int RunTovekProgram(int argc, char** argv, const std::function<void()>& start_hook) {
  // --help and --version are answered before the window system is
  // touched: they work without a display.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--disk") {
      ++i;  // its value, whatever it reads
    } else if (arg == "--version") {
      std::printf("tovek %s\n", tovek::kTovekVersion);
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tovek"));
  QApplication::setQuitOnLastWindowClosed(false);

  std::vector<std::string> extra_disks;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--disk") && i + 1 < args.size()) {
      extra_disks.push_back(QFile::encodeName(args[++i]).toStdString());
    } else if (args[i].startsWith(QLatin1String("--disk="))) {
      extra_disks.push_back(QFile::encodeName(args[i].mid(7)).toStdString());
    } else if (args[i] == QLatin1String("--version")) {
      std::printf("tovek %s\n", tovek::kTovekVersion);
      return 0;
    } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
      PrintUsage();
      return 0;
    } else {
      std::fprintf(stderr, "tovek: unknown argument: %s\n", qPrintable(args[i]));
      PrintUsage();
      return 2;
    }
  }

  auto engine = std::make_unique<tovek::StoreEngine>();
  std::unique_ptr<tovek::LinuxDiskLibrary> disks = CreateProgramDiskLibrary(extra_disks);
  engine->SetVolumeResolver(disks->MakeVolumeResolver());
  engine->SetActivityLog(disks.get());
  SetEngine(engine.get());
  SetDisks(disks.get());

  int status = 0;
  {
    TovekApp tovek_app(engine.get(), disks.get());
    tovek_app.SetStartHook(start_hook);
    status = tovek_app.InitInstance();
  }
  SetEngine(nullptr);
  SetDisks(nullptr);
  return status;
}

}  // namespace tovek
