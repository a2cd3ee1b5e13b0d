// tovek: the desktop program.  Builds the process-wide engine and disk
// library, then hands over to the application object.
#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "device/LinuxDiskLibrary.h"
#include "shell/AppContext.h"
#include "shell/TovekApp.h"
#include "store/StoreEngine.h"

namespace {

void PrintUsage() {
  std::fputs(
      "usage: tovek [--disk PATH]...\n"
      "  --disk PATH  also list this disk image or block device for this run\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tovek"));
  // Closing the last window does not end the event loop; something has to quit it explicitly.
  QApplication::setQuitOnLastWindowClosed(false);

  tovek::DiskLibraryOptions options;
  // Read from QApplication, not argv, because Qt has by then taken out the options it handles
  // itself, such as -style; they would otherwise count as unknown.
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    // A --disk at the very end has no path after it, fails this test and ends as an unknown
    // argument with status 2.
    if (args[i] == QLatin1String("--disk") && i + 1 < args.size()) {
      options.extra_disks.push_back(QFile::encodeName(args[++i]).toStdString());
    } else if (args[i].startsWith(QLatin1String("--disk="))) {
      // The prefix has 7 characters, so --disk=/a.img leaves /a.img.
      options.extra_disks.push_back(QFile::encodeName(args[i].mid(7)).toStdString());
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
  std::unique_ptr<tovek::LinuxDiskLibrary> disks = tovek::CreateDiskLibrary(options);
  engine->SetVolumeResolver(disks->MakeVolumeResolver());
  engine->SetActivityLog(disks.get());
  // A --disk path that cannot be used is said at once, not after the run.
  for (const std::string& path : options.extra_disks) {
    char16_t letter = 0;
    std::string error;
    // A failure is only reported; the program starts without that disk.
    if (disks->AddDisk(path, &letter, &error) != 0) {
      std::fprintf(stderr, "tovek: --disk %s: %s\n", path.c_str(), error.c_str());
    }
  }
  tovek::SetEngine(engine.get());
  tovek::SetDisks(disks.get());

  int status = 0;
  {
    // The inner scope destroys the application object while the engine and disks are still
    // registered. Only then are the global pointers cleared, before both objects are freed on
    // return.
    CTovekApp tovek_app(engine.get(), disks.get());
    status = tovek_app.InitInstance();
  }
  tovek::SetEngine(nullptr);
  tovek::SetDisks(nullptr);
  return status;
}
