// The command table of tovek-cli against what reads it: dispatch, the help
// text, usage errors, the writer's hold, and the bash completion shipped in
// dist/.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "CliRunner.h"
#include "cli/Cli.h"
#include "cli/CommandTable.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

// Takes CliCommands() as the one source and compares each reader with it, by direct calls, by
// running the built program and by parsing the completion script as text. Words and Strings turn
// both sides into sets, so order and repetition do not matter in those comparisons. The script is
// read with regular expressions, so its indentation and quoting are part of what these tests rely
// on.
std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

// Copies the views into owned strings, giving the same set type as Words so that the two compare
// directly.
std::set<std::string> Strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

// True when a form names an operand outside brackets (PATH, FOLDER, ...).
bool RequiresOperand(const CliCommand& command) {
  // One form with a required operand is enough, even if another form of the command has none.
  for (const CommandForm& form : command.forms) {
    std::istringstream in{std::string(form.usage)};
    std::string word;
    int depth = 0;
    in >> word;  // the name
    while (in >> word) {
      // Decided before the word's own brackets are counted. In "x [-o FILE] PATH", "[-o" raises
      // depth to 1, "FILE]" is still inside and lowers it to 0, and PATH is then outside and gives
      // true.
      const bool outside = depth == 0 && word[0] != '[';
      for (char c : word) depth += c == '[' ? 1 : c == ']' ? -1 : 0;
      // A capital first letter marks an operand. The cast is needed because isupper is undefined
      // for negative char values.
      if (outside && std::isupper(static_cast<unsigned char>(word[0]))) return true;
    }
  }
  return false;
}

TEST(CommandTableTest, EachCommandOnceWithOneHandler) {
  std::set<std::string_view> names;
  for (const CliCommand& command : CliCommands()) {
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    // Comparing the two null tests for inequality demands that exactly one of on_store and run is
    // set.
    EXPECT_NE(command.on_store == nullptr, command.run == nullptr) << command.name;
    ASSERT_FALSE(command.forms.empty()) << command.name;
    for (const CommandForm& form : command.forms) {
      // The space after the name matters: without it, a usage that starts with a longer word would
      // pass as this command's.
      EXPECT_TRUE(form.usage == command.name ||
                  form.usage.substr(0, command.name.size() + 1) == std::string(command.name) + " ")
          << form.usage;
      EXPECT_FALSE(form.summary.empty()) << form.usage;
    }
    // Compares addresses, so the lookup must return the table's own element and CliCommands() must
    // give the same table on each call.
    EXPECT_EQ(FindCliCommand(command.name), &command);
  }
  EXPECT_EQ(FindCliCommand("format"), nullptr);
  EXPECT_EQ(FindCliCommand(""), nullptr);
}

TEST(CommandTableTest, HelpShowsEveryFormInEightyColumns) {
  const std::string help = CliHelp();
  for (const CliCommand& command : CliCommands()) {
    for (const CommandForm& form : command.forms) {
      // The usage starts a line; its summary follows on it or on the next.
      const std::string line = "\n  " + std::string(form.usage);
      // The character after the usage is checked too, so a short usage is not found merely as the
      // start of a longer one.
      EXPECT_TRUE(help.find(line + " ") != std::string::npos ||
                  help.find(line + "\n") != std::string::npos)
          << form.usage;
      // Only the first line of a summary is looked for, and it must end its line in the help.
      // Without a newline, find gives npos and substr takes the whole summary.
      const std::string first(form.summary.substr(0, form.summary.find('\n')));
      EXPECT_NE(help.find(first + "\n"), std::string::npos) << first;
    }
  }
  for (const std::string& line : Lines(help)) EXPECT_LE(line.size(), 80u) << line;
  // The program prints the same text.
  const std::string home = MakeTempDir("command-table");
  CliRunner runner(home);
  const CliResult printed = runner.Run({"--help"});
  EXPECT_EQ(printed.code, 0);
  EXPECT_EQ(printed.out, help);
  fs::remove_all(home);
}

// Whether a command writes can depend on its arguments: fsck writes with --repair or
// --add-checksums, but not bare or with --verify-data alone.
TEST(CommandTableTest, WhatTakesTheWritersHold) {
  struct Case {
    const char* command;
    std::vector<std::string> args;
    bool writes;
  } cases[] = {
      {"ls", {"-l", "/"}, false},
      {"cat", {"/a"}, false},
      {"export", {"/a", "/tmp"}, false},
      {"mkdir", {"/a"}, true},
      {"import", {"-r", "x", "/"}, true},
      {"rm", {"/a"}, true},
      {"mv", {"/a", "/b"}, true},
      {"fsck", {}, false},
      {"fsck", {"--verify-data"}, false},
      {"fsck", {"--repair"}, true},
      {"fsck", {"--verify-data", "--add-checksums"}, true},
  };
  for (const Case& c : cases) {
    const CliCommand* command = FindCliCommand(c.command);
    // Fatal, since the pointer is dereferenced next.
    ASSERT_NE(command, nullptr) << c.command;
    EXPECT_EQ(command->Writes(c.args), c.writes) << c.command << " " << c.args.size();
  }
}

// Runs every command of the table through the built program: on a disk,
// without operands (the usage error names the table's usage) and with each
// option the completion offers (never an unknown option).
TEST(CommandTableTest, DispatchUsageAndOptionsThroughTheProgram) {
  const std::string home = MakeTempDir("command-table");
  CliRunner runner(home);
  const std::string image = home + "/d.img";
  const std::string password = home + "/pw";
  WriteFile(password, "table-pass\n");
  ASSERT_EQ(runner.Run({"--password-file", password, "mkdisk", image, "--size", "16M"}).code, 0);
  int on_store = 0;
  for (const CliCommand& command : CliCommands()) {
    // Commands with a run handler take no opened store, so the "needs a disk" check does not apply
    // to them.
    if (command.on_store == nullptr) continue;
    ++on_store;
    const std::string name(command.name);
    // Without a disk: refused before anything is opened.
    CliResult r = runner.Run({name});
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.err.find(name + " needs a disk"), std::string::npos) << r.err;
    // A command whose operands are all optional would simply run here, so the usage error is
    // expected only where an operand is required.
    if (RequiresOperand(command)) {
      r = runner.Run({"-d", image, "--password-file", password, name});
      EXPECT_EQ(r.code, 2) << name;
      // The closing newline makes the match cover the end of the usage, so extra text after it
      // fails.
      EXPECT_NE(r.err.find("usage: tovek-cli -d DISK [--password-file FILE] " + command.Usage() +
                           "\n"),
                std::string::npos)
          << r.err;
    }
    for (std::string_view option : command.options) {
      // No operands are passed and the exit code is ignored: a run may fail for another reason, as
      // long as the option itself is recognised. All runs share one image, so an option that
      // writes acts on what earlier runs left.
      r = runner.Run({"-d", image, "--password-file", password, name, std::string(option)});
      EXPECT_EQ(r.err.find("unknown option"), std::string::npos)
          << name << " " << option << ": " << r.err;
    }
  }
  // Guards against a pass in which the loop skipped every command and checked nothing.
  EXPECT_GT(on_store, 0);
  const CliResult unknown = runner.Run({"-d", image, "--password-file", password, "format"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("unknown command \"format\""), std::string::npos) << unknown.err;
  fs::remove_all(home);
}

// The arms of the completion's `case "$cmd" in`: command name to the arm's
// text.
std::map<std::string, std::string> CompletionArms(const std::string& script) {
  std::map<std::string, std::string> arms;
  const std::size_t start = script.find("case \"$cmd\" in");
  // Exactly two spaces before esac pick the end of the outer case; a nested esac, indented
  // further, does not match. If either marker is absent the map stays empty, which the caller
  // reports as a failure.
  const std::size_t end = script.find("\n  esac", start);
  if (start == std::string::npos || end == std::string::npos) return arms;
  const std::string body = script.substr(start, end - start);
  // An arm's head must be indented by four spaces and hold only lower-case letters, "-" and "|".
  // An arm such as *) is not a head, so its text would count with the arm before it.
  const std::regex arm_start(R"(\n    ([a-z|-]+)\))");
  std::vector<std::pair<std::string, std::size_t>> heads;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), arm_start);
       it != std::sregex_iterator(); ++it) {
    heads.push_back({(*it)[1].str(), static_cast<std::size_t>(it->position())});
  }
  for (std::size_t i = 0; i < heads.size(); ++i) {
    // An arm's text reaches to the next head, or to the end of the body for the last one.
    const std::size_t to = i + 1 < heads.size() ? heads[i + 1].second : body.size();
    const std::string text = body.substr(heads[i].second, to - heads[i].second);
    // Splits a shared head, so that "a|b" stores the same text under both a and b.
    std::istringstream names(heads[i].first);
    for (std::string name; std::getline(names, name, '|');) arms[name] = text;
  }
  return arms;
}

TEST(CommandTableTest, BashCompletionOffersTheTable) {
  std::ifstream in(std::string(TOVEK_SOURCE_DIR) + "/dist/tovek-cli.bash-completion");
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::smatch m;
  // The raw string needs its own delimiter because the pattern contains )", which would end a
  // plain one.
  ASSERT_TRUE(std::regex_search(script, m, std::regex(R"re(local commands="([^"]*)")re")));
  std::set<std::string> table_names;
  for (const CliCommand& command : CliCommands()) table_names.insert(std::string(command.name));
  // Set equality works both ways: a command missing from the script fails, and so does one the
  // table no longer has.
  EXPECT_EQ(Words(m[1].str()), table_names);

  const std::map<std::string, std::string> arms = CompletionArms(script);
  ASSERT_FALSE(arms.empty());
  const std::regex offered(R"re(compgen -W "([^"]*)")re");
  for (const CliCommand& command : CliCommands()) {
    const std::string name(command.name);
    const auto arm = arms.find(name);
    if (arm == arms.end()) {
      // A command without an arm completes nothing after its name.
      EXPECT_TRUE(command.options.empty()) << "no completion for " << name;
      continue;
    }
    // Gathers the words of every quoted compgen -W list in the arm, as an arm may offer its
    // options in several places.
    std::set<std::string> words;
    for (auto it = std::sregex_iterator(arm->second.begin(), arm->second.end(), offered);
         it != std::sregex_iterator(); ++it) {
      const std::set<std::string> w = Words((*it)[1].str());
      words.insert(w.begin(), w.end());
    }
    // An arm with no such list gives an empty set, which passes only for a command without
    // options.
    EXPECT_EQ(words, Strings(command.options)) << name;
  }
}

}  // namespace
}  // namespace tovek
