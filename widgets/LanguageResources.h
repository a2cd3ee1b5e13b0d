// The per-window string table: which language the one-word file
// Datas/language.txt chooses, and the texts of that language by number.
// Each window owns one record and reloads it when it (re)initialises, so a
// language switch reaches every window opened afterwards.
#ifndef TOVEK_WIDGETS_LANGUAGE_RESOURCES_H_
#define TOVEK_WIDGETS_LANGUAGE_RESOURCES_H_

#include <QString>

#include <memory>

class QTranslator;

class LanguageResources {
 public:
  LanguageResources();
  ~LanguageResources();
  LanguageResources(const LanguageResources&) = delete;
  LanguageResources& operator=(const LanguageResources&) = delete;

  // Reads the language file and loads the matching table: 1 Chinese,
  // 2 English, 0 when the file can be neither opened nor created.
  int Load();
  // Result of the last Load (0 before the first).
  int Type() const { return type_; }
  // The text with that number from the loaded table; empty when no table is
  // loaded or the table lacks it.
  QString Text(int id) const;
  // Caption of every message box of the owning window (text kTextMessageCaption, at most
  // 14 characters).
  QString MessageCaption() const { return caption_; }
  // True when a table is loaded.
  bool HasTable() const { return translator_ != nullptr; }

 private:
  friend int LoadLanguageResources(LanguageResources* record);

  int type_ = 0;
  std::unique_ptr<QTranslator> translator_;
  QString caption_;
};

// Fills record; see LanguageResources::Load.
int LoadLanguageResources(LanguageResources* record);

// Writes the 7-byte word ("chinese" or "english") at the start of the
// language file without truncating it; does nothing when it cannot.
void WriteLanguageChoice(const char* word);

// The word a first start writes when there is no language file yet:
// "chinese" for a Chinese locale name ("zh", "zh_CN", "zh-Hant-TW", ...),
// "english" for any other.
const char* FirstStartLanguage(const QString& locale_name);
// The desktop's language as a locale name: its first user-interface
// language (LANGUAGE, LC_MESSAGES, LANG), or the override of
// SetLocaleForTesting.
QString DesktopLocaleName();

// Where Datas/language.txt lives: beside the program when its Datas folder
// is writable, otherwise $XDG_CONFIG_HOME/tovek/Datas/language.txt.
QString LanguageFilePath();
// The same rule for a program installed in program_dir.
QString LanguageFilePathFor(const QString& program_dir);

// Folder searched for ChineseRes.qm / EngRes.qm.
QString LanguageTablesDir();

// Tests point the lookups elsewhere: tables_dir holds the .qm files and
// config_dir stands for the program's folder (the file is
// config_dir/Datas/language.txt).  Empty strings restore the defaults.
void SetLanguageDirsForTesting(const QString& tables_dir, const QString& config_dir);

// Stands for the desktop's locale name; empty restores the real one.
void SetLocaleForTesting(const QString& locale_name);

// Pause between attempts to load a missing table (500 ms by default).
void SetLanguageRetryDelayForTesting(int ms);

#endif  // TOVEK_WIDGETS_LANGUAGE_RESOURCES_H_
