#include "widgets/LanguageResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <cstring>

#include "widgets/TextIds.h"

namespace {

constexpr int kTypeNone = 0;
constexpr int kTypeChinese = 1;
constexpr int kTypeEnglish = 2;
constexpr int kLoadAttempts = 5;
constexpr int kCaptionMax = 14;
constexpr qint64 kReadBytes = 20;

QMutex g_dirs_mutex;
QString g_tables_dir;  // test override
QString g_config_dir;  // test override: stands for the program's folder
QString g_locale;      // test override: the desktop's locale name
std::atomic<int> g_retry_ms{500};

QString TablesOverride() {
  QMutexLocker lock(&g_dirs_mutex);
  return g_tables_dir;
}

QString ConfigOverride() {
  QMutexLocker lock(&g_dirs_mutex);
  return g_config_dir;
}

// Where the tables may be: the override, else beside the program, then the
// install's data folder (<prefix>/share/tovek for <prefix>/bin/tovek).
QStringList TableDirs() {
  QString override_dir = TablesOverride();
  if (!override_dir.isEmpty()) return {override_dir};
  QString app = QCoreApplication::applicationDirPath();
  return {app, QDir::cleanPath(app + "/../share/tovek")};
}

const char* TableName(int type) { return type == kTypeEnglish ? "EngRes" : "ChineseRes"; }

// Opens the language file for reading, creating an empty one when there is
// none.  Every open is separate, so windows loading at once do not collide.
bool OpenForReading(QFile* file) {
  if (!file->exists()) {
    QFile create(file->fileName());
    if (!create.open(QIODevice::ReadWrite)) return false;
    create.close();
  }
  return file->open(QIODevice::ReadOnly);
}

int ReadType(const QString& path) {
  QFile file(path);
  // A first start: no file yet.  The desktop's language decides, and the
  // choice is written like any other.
  const bool first_start = !file.exists();
  if (!OpenForReading(&file)) return kTypeNone;
  if (first_start) {
    file.close();
    const char* word = FirstStartLanguage(DesktopLocaleName());
    WriteLanguageChoice(word);
    return std::strcmp(word, "english") == 0 ? kTypeEnglish : kTypeChinese;
  }
  char buffer[kReadBytes];
  std::memset(buffer, 0, sizeof(buffer));
  file.read(buffer, kReadBytes);
  file.close();
  // The word must stand alone: "chinese" plus a line break is other content.
  if (std::memcmp(buffer, "chinese", 8) == 0) return kTypeChinese;
  if (std::memcmp(buffer, "english", 8) == 0) return kTypeEnglish;
  WriteLanguageChoice("chinese");
  return kTypeChinese;
}

std::unique_ptr<QTranslator> LoadTable(int type) {
  const QStringList dirs = TableDirs();
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    for (const QString& dir : dirs) {
      auto translator = std::make_unique<QTranslator>();
      if (translator->load(QString::fromLatin1(TableName(type)), dir)) return translator;
    }
    // A table that is being replaced may come back; give it a moment.
    if (attempt + 1 < kLoadAttempts) QThread::msleep(static_cast<unsigned long>(g_retry_ms.load()));
  }
  return nullptr;
}

}  // namespace

LanguageResources::LanguageResources() = default;
LanguageResources::~LanguageResources() = default;

int LanguageResources::Load() { return LoadLanguageResources(this); }

QString LanguageResources::Text(int id) const {
  if (!translator_) return {};
  return translator_->translate("", QByteArray::number(id).constData());
}

int LoadLanguageResources(LanguageResources* record) {
  record->translator_.reset();
  record->caption_.clear();
  record->type_ = ReadType(LanguageFilePath());
  if (record->type_ == kTypeNone) return kTypeNone;
  record->translator_ = LoadTable(record->type_);
  if (record->translator_)
    record->caption_ = record->Text(tovek::kTextMessageCaption).left(kCaptionMax);
  return record->type_;
}

void WriteLanguageChoice(const char* word) {
  QFile file(LanguageFilePath());
  // ReadWrite creates a missing file and, unlike WriteOnly, keeps what
  // follows the word.
  if (!file.open(QIODevice::ReadWrite)) return;
  file.write(word, qstrnlen(word, 7));
  file.close();
}

QString LanguageFilePath() {
  const QString override_dir = ConfigOverride();
  if (!override_dir.isEmpty()) return override_dir + "/Datas/language.txt";
  return LanguageFilePathFor(QCoreApplication::applicationDirPath());
}

QString LanguageFilePathFor(const QString& program_dir) {
  const QFileInfo beside(program_dir + "/Datas");
  if (beside.isDir() && beside.isWritable()) return beside.filePath() + "/language.txt";
  const QString config =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/tovek/Datas";
  QDir().mkpath(config);
  return config + "/language.txt";
}

QString LanguageTablesDir() {
  const QStringList dirs = TableDirs();
  for (const QString& dir : dirs) {
    if (QFileInfo::exists(dir + "/ChineseRes.qm") || QFileInfo::exists(dir + "/EngRes.qm")) {
      return dir;
    }
  }
  return dirs.front();
}

const char* FirstStartLanguage(const QString& locale_name) {
  return locale_name.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ? "chinese" : "english";
}

QString DesktopLocaleName() {
  {
    QMutexLocker lock(&g_dirs_mutex);
    if (!g_locale.isEmpty()) return g_locale;
  }
  const QLocale system = QLocale::system();
  const QStringList ui = system.uiLanguages();
  return ui.isEmpty() ? system.name() : ui.front();
}

void SetLocaleForTesting(const QString& locale_name) {
  QMutexLocker lock(&g_dirs_mutex);
  g_locale = locale_name;
}

void SetLanguageDirsForTesting(const QString& tables_dir, const QString& config_dir) {
  QMutexLocker lock(&g_dirs_mutex);
  g_tables_dir = tables_dir;
  g_config_dir = config_dir;
}

void SetLanguageRetryDelayForTesting(int ms) { g_retry_ms.store(ms); }
