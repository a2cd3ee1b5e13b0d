/*
 * Redirects the language lookups to a temporary folder while a sandbox lives. The language file is
 * written before the redirect, so the first lookup already finds it.
 */
#include "tests/support/GuiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "widgets/LanguageResources.h"
#include "widgets/ShellIcons.h"

QString BuiltTablesDir() { return QStringLiteral(TOVEK_QM_DIR); }

LanguageSandbox::LanguageSandbox(const char* contents, bool with_datas, const QString& tables_dir) {
  if (with_datas) QDir(dir_.path()).mkpath("Datas");
  if (with_datas && contents != nullptr) {
    QFile file(FilePath());
    if (file.open(QIODevice::WriteOnly)) file.write(contents);
  }
  SetLanguageDirsForTesting(tables_dir, dir_.path());
}

// Sets empty folder names instead of restoring earlier ones, so sandboxes must follow one another:
// with two alive, the first to end takes the redirect from the other.
LanguageSandbox::~LanguageSandbox() { SetLanguageDirsForTesting(QString(), QString()); }

QString LanguageSandbox::FilePath() const { return dir_.path() + "/Datas/language.txt"; }

QByteArray LanguageSandbox::Contents() const {
  QFile file(FilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool LanguageSandbox::FileExists() const { return QFile::exists(FilePath()); }

void InitGuiTest() {
  QStandardPaths::setTestModeEnabled(true);
  SetLanguageRetryDelayForTesting(0);
  EnsureIconTheme();
}
