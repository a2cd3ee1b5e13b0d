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

namespace {

void PrintUsage() {
  std::fputs(
      "usage: tovek [--disk PATH]...\n"
      "  --disk PATH  also list this disk image or block device for this run\n",
      stdout);
}

}  // namespace

namespace tovek {

int RunTovekProgram(int argc, char** argv, const std::function<void()>& start_hook) {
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
  std::unique_ptr<tovek::LinuxDiskLibrary> disks =
      tovek::CreateDiskLibrary(tovek::DiskLibraryOptions{});
  engine->SetVolumeResolver(disks->MakeVolumeResolver());
  engine->SetActivityLog(disks.get());
  // Each --disk path is added once, here, so one that cannot be used is
  // said at once; the library lists the added ones in every discovery.
  for (const std::string& path : extra_disks) {
    char16_t letter = 0;
    std::string error;
    if (disks->AddDisk(path, &letter, &error) != 0) {
      std::fprintf(stderr, "tovek: --disk %s: %s\n", path.c_str(), error.c_str());
    }
  }
  SetEngine(engine.get());
  SetDisks(disks.get());

  int status = 0;
  {
    CTovekApp tovek_app(engine.get(), disks.get());
    tovek_app.SetStartHook(start_hook);
    status = tovek_app.InitInstance();
  }
  SetEngine(nullptr);
  SetDisks(nullptr);
  return status;
}

}  // namespace tovek
