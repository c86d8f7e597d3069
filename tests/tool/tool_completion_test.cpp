// The bash completion, sourced by bash as a user's shell sources it and driven as bash drives
// it, for whole tables of lines on installations given with --db, hostile texts among them; the
// tool's own list of candidates; and the manual page naming every command and option that the
// tool's help names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "CompletionDriver.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

Strings wordsOf(const std::string& text) {
  std::istringstream stream(text);
  Strings words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

Strings sorted(Strings texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// As a user types it: quoted only when the shell needs it.
std::string asTyped(const std::string& text) {
  return std::regex_match(text, std::regex("[A-Za-z0-9_./+-]+")) ? text : shellQuoted(text);
}

class ToolCompletionTest : public ToolTest {
 protected:
  Completion complete(const std::string& line, const std::string& kept = "",
                      const std::string& close = "", const std::string& locale = "C.UTF-8") const {
    return completeLine(folder_.path().string(), line, kept, close, locale);
  }

  // The line's start: the tool, --db and the file.
  static std::string on(const std::string& file) {
    return asTyped(VEKDB_TOOL) + " --db " + asTyped(file) + " ";
  }

  std::string marker() const { return folder_.file("marker"); }
};

TEST_F(ToolCompletionTest, CommandsOptionsAndInstalledProductsAreOffered) {
  const std::string file = installationFile();
  // A copy in a folder whose name holds a blank, given with --db in every way a shell writes it.
  const std::string spaced = folder_.file("Common Files/qzvek.db");
  std::filesystem::create_directories(folder_.file("Common Files"));
  std::filesystem::copy_file(file, spaced);
  const std::string tool = asTyped(VEKDB_TOOL) + " ";
  const Strings codes = {"APP", "CYA", "CYB", "LIB", "SHR", "SUB", "TOOL"};
  struct Case {
    std::string line;
    Strings expected;
  } const cases[] = {
      {tool + "ch", {"check"}},
      {on(file) + "hi", {"history"}},
      {tool + "remove --d", {"--db", "--dry-run"}},
      {tool + "list --",
       {"--db", "--json", "--read-only", "--help", "--version", "--all", "--unsorted", "--long"}},
      {tool + "help sh", {"show"}},
      // The codes are those of every installed product of the file named by --db.
      {on(file) + "show ", codes},
      {on(file) + "show T", {"TOOL"}},
      {on(file) + "why TOOL ", {"2.0"}},
      {on(file) + "remove TOOL 2.0 ", {"32Bit", "x86"}},
      {on(file) + "why APP 1.0 x", {"x64"}},
      // remove takes several products, each completed in turn.
      {on(file) + "remove TOOL 2.0 32Bit A", {"APP"}},
      {on(file) + "meta APP 1.0 64Bit Latest", {"LatestInstalledVersion"}},
      {tool + "--db=" + shellQuoted(file) + " show C", {"CYA", "CYB"}},
      {tool + "--db " + shellQuoted(spaced) + " tree S", {"SHR", "SUB"}},
      {tool + "--db \"" + spaced + "\" install-dir L", {"LIB"}},
      {tool + "--db=\"" + spaced + "\" history A", {"APP"}},
      {tool + "--db " + std::regex_replace(spaced, std::regex(" "), "\\ ") + " show TO", {"TOOL"}},
      // The machine-wide file of another common-files folder, as the README runs it.
      {"env 'CommonProgramFiles(x86)=" + folder_.path().string() + "/elsewhere' " + tool + "show ",
       {"ELSEWHERE"}},
      {"env -u 'CommonProgramFiles(x86)' 'CommonProgramFiles(x86)=" + folder_.path().string() +
           "/elsewhere' " + tool + "show ",
       {"ELSEWHERE"}},
      // VEKDB_DATABASE set for the one command, by the shell or by env; --db still wins.
      {"VEKDB_DATABASE=" + shellQuoted(spaced) + " " + tool + "show T", {"TOOL"}},
      {"LC_ALL=C VEKDB_DATABASE=" + shellQuoted(spaced) + " " + tool + "why L", {"LIB"}},
      {"env VEKDB_DATABASE=" + shellQuoted(spaced) + " " + tool + "show T", {"TOOL"}},
      {"VEKDB_DATABASE=" + shellQuoted(spaced) + " " + tool + "--db " + folder_.path().string() +
           "/elsewhere/Zarbo/vorn/qzvek.db show ",
       {"ELSEWHERE"}},
      // Options end at --: a word beginning with a dash is then a code.
      {on(file) + "show -- ", codes},
      {tool + "check ", {}},
      {tool + "--depth ", {}},
  };
  const std::string elsewhere = folder_.file("elsewhere/Zarbo/vorn/qzvek.db");
  std::filesystem::create_directories(std::filesystem::path(elsewhere).parent_path());
  createCurrentDatabase(elsewhere);
  addProduct(elsewhere, "ELSEWHERE", "1.0", "64Bit");
  for (const Case& c : cases) {
    const Completion completion = complete(c.line);
    EXPECT_EQ(completion.inserted, c.expected) << c.line;
    EXPECT_FALSE(completion.fileNames) << c.line;
  }
}

TEST_F(ToolCompletionTest, AnExportedVekdbDatabaseNamesTheFileWhoseProductsAreOffered) {
  const std::string file = installationFile();
  setenv("VEKDB_DATABASE", file.c_str(), 1);
  const Completion completion = complete(asTyped(VEKDB_TOOL) + " remove TOOL ");
  unsetenv("VEKDB_DATABASE");
  EXPECT_EQ(completion.inserted, Strings{"2.0"});
}

TEST_F(ToolCompletionTest, EveryCommandOfTheHelpIsOffered) {
  const ToolRun help = runTool({"--help"});
  ASSERT_EQ(help.status, 0) << help.describe();
  Strings commands = {"help"};
  std::istringstream lines(help.out.substr(help.out.find("Commands:\n") + 10));
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    commands.push_back(wordsOf(line).at(0));
  }
  EXPECT_EQ(sorted(complete(asTyped(VEKDB_TOOL) + " ").inserted), sorted(commands));
}

TEST_F(ToolCompletionTest, EachCommandIsOfferedTheOptionsItsHelpNames) {
  // The completion asks the tool for its table, so a new option is offered where the help
  // says it applies, and nowhere else.
  // Options named in the command's own text, and the common ones at the start of the lines of
  // the help's list (whose explanations may name other commands' options).
  const std::regex optionWord("--[a-z][a-z-]*");
  const std::regex listedOption("\\n  (?:-[a-z], )?(--[a-z][a-z-]*)");
  for (const std::string& command : sorted(complete(asTyped(VEKDB_TOOL) + " ").inserted)) {
    if (command == "help") continue;
    const ToolRun help = runTool({command, "--help"});
    ASSERT_EQ(help.status, 0) << help.describe();
    const std::size_t common = help.out.find("\nOptions:\n");
    ASSERT_NE(common, std::string::npos) << help.out;
    const std::string own = help.out.substr(0, common);
    const std::string list = help.out.substr(common);
    std::set<std::string> named;
    for (auto word = std::sregex_iterator(own.begin(), own.end(), optionWord);
         word != std::sregex_iterator(); ++word) {
      named.insert(word->str());
    }
    for (auto line = std::sregex_iterator(list.begin(), list.end(), listedOption);
         line != std::sregex_iterator(); ++line) {
      named.insert((*line)[1].str());
    }
    const Strings offered = complete(asTyped(VEKDB_TOOL) + " " + command + " --").inserted;
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), named) << command;
  }
}

TEST_F(ToolCompletionTest, TheFileOfDbIsLeftToReadlinesOwnFileNames) {
  // readline quotes a file name, and ends a folder's with / and no blank.
  const std::string tool = asTyped(VEKDB_TOOL);
  for (const std::string& line :
       {tool + " --db ", tool + " --db Com", tool + " show --db 'Common Fi", tool + " --db=Com",
        // The path owner asks about.
        tool + " owner ", tool + " --json owner Com"}) {
    const Completion completion = complete(line);
    EXPECT_TRUE(completion.fileNames) << line;
    EXPECT_EQ(completion.inserted, Strings{}) << line;
  }
}

TEST_F(ToolCompletionTest, StoredTextsAreOfferedAsOneWordEachAndNeverRun) {
  const std::string file = emptyDatabase("hostile.db");
  // Every text as a code; two codes with hostile versions, and those with hostile families.
  std::map<std::string, std::map<std::string, Strings>> installed;
  const Strings versions = {"1.0", "$(touch marker)", "2.0 'q'", "`touch marker`", "3;touch marker",
                            "*",   "new\nline",       "~"};
  const Strings families = {"32Bit", "64Bit", "$(touch marker)", "a b", "it's"};
  // Offered for them: each text, and the Windows names of the two families the tool knows.
  Strings offeredFamilies = families;
  offeredFamilies.insert(offeredFamilies.end(), {"x86", "x64"});
  for (const std::string& code : hostileTexts()) installed[code]["1.0"] = {"64Bit"};
  for (const std::string& code : {std::string("it's"), std::string("$(touch marker)")}) {
    for (const std::string& version : versions) installed[code][version] = families;
  }
  for (const auto& [code, byVersion] : installed) {
    for (const auto& [version, familyTexts] : byVersion) {
      for (const std::string& family : familyTexts) addProduct(file, code, version, family);
    }
  }

  // The word being typed, as typed, with what readline keeps of it and the quote it closes.
  struct Typed {
    std::string raw;
    std::string kept;
    std::string close;
    std::string text;  // what the shell reads the typed part as
  } const typedWords[] = {
      {"", "", "", ""},
      {"'", "'", "'", ""},
      {"\"", "\"", "\"", ""},
      {"\\$\\(", "", "", "$("},
      {"'it", "'", "'", "it"},
      {"\"say \\\"", "\"", "\"", "say \""},
      {"two\\ ", "", "", "two "},
      {"a:", "a:", "", "a:"},  // readline replaces from after an unquoted colon
      {"c\\=", "", "", "c="},
      {"new'", "new'", "'", "new"},
      {"$'", "$'", "'", ""},
      {"$'new\\nl", "$'", "'", "new\nl"},
      {"$'\\x7e", "$'", "'", "~"},
  };
  auto beginningWith = [](const std::string& prefix, const Strings& texts) {
    Strings found;
    for (const std::string& text : texts) {
      if (text.compare(0, prefix.size(), prefix) == 0) found.push_back(text);
    }
    return found;
  };
  // Checks what the completion offered at the end of `line` against the texts stored there,
  // for every typed beginning of the word, or only for none.
  auto check = [&](const std::string& line, const Strings& stored, bool everyBeginning = true,
                   const std::string& locale = "C.UTF-8") {
    for (const Typed& typed : typedWords) {
      if (!everyBeginning && !typed.raw.empty()) continue;
      const Completion completion = complete(line + typed.raw, typed.kept, typed.close, locale);
      EXPECT_EQ(sorted(completion.readBack), sorted(beginningWith(typed.text, stored)))
          << line << typed.raw << "\noffered: " << ::testing::PrintToString(completion.inserted);
    }
  };

  // Alone in a file, a code that runs a command when a shell expands it, without a blank that a
  // word splitting would cut it at.
  const std::string single = emptyDatabase("single.db");
  addProduct(single, "$(touch${IFS}marker)", "`touch${IFS}marker`", "64Bit");
  check(on(single) + "show ", {"$(touch${IFS}marker)"});
  check(on(single) + "why \\$\\(touch\\$\\{IFS\\}marker\\) ", {"`touch${IFS}marker`"});
  EXPECT_FALSE(fileExists(marker())) << "a stored text ran as a command";

  Strings codes;
  for (const auto& each : installed) codes.push_back(each.first);
  check(on(file) + "show ", codes);
  // A shell without a UTF-8 locale counts bytes rather than characters.
  check(on(file) + "show ", codes, true, "C");
  // A code as the completion inserted it names the product whose versions and families follow.
  const Completion inserted = complete(on(file) + "show ");
  for (std::size_t i = 0; i < inserted.inserted.size(); ++i) {
    const std::string& code = inserted.readBack[i];
    if (installed.count(code) == 0) continue;  // already reported above
    Strings versionTexts;
    for (const auto& each : installed[code]) versionTexts.push_back(each.first);
    EXPECT_EQ(sorted(complete(on(file) + "why " + inserted.inserted[i] + " ").readBack),
              sorted(versionTexts))
        << inserted.inserted[i];
  }
  for (const std::string& code : {std::string("it's"), std::string("$(touch marker)")}) {
    check(on(file) + "why " + shellQuoted(code) + " ", {versions.begin(), versions.end()});
    for (const std::string& version : versions) {
      check(on(file) + "remove " + shellQuoted(code) + " " + shellQuoted(version) + " ",
            offeredFamilies, version == versions[2]);
    }
  }
  // The codes after one with an apostrophe, when the one before it is a whole product.
  check(on(file) + "remove APP 1.0 64Bit ", codes);
  EXPECT_FALSE(fileExists(marker())) << "a stored text ran as a command";
}

TEST_F(ToolCompletionTest, TheToolPrintsTheInstalledTextsThatBeginWithTheWord) {
  using namespace std::string_literals;
  const std::string file = emptyDatabase("texts.db");
  for (const char* code : {"APP", "AP", "app", "B"}) addProduct(file, code, "1.0", "64Bit");
  addProduct(file, "APP", "2.0", "32Bit");
  addProduct(file, "APP", "2.0", "odd family");
  struct Case {
    Strings words;
    std::string out;
  } const cases[] = {
      // Sorted as bytes, each once, each ended by a NUL byte; letter case counts.
      {{""}, "AP\0APP\0B\0app\0"s},
      {{"A"}, "AP\0APP\0"s},
      {{"APP", ""},
       "1.0\0"
       "2.0\0"s},
      // A family the tool knows comes with its Windows name, a family text it does not alone.
      {{"APP", "2.0", ""}, "32Bit\0odd family\0"s + "x86\0"s},
      {{"APP", "2.0", "o"}, "odd family\0"s},
      {{"APP", "2.0", "x"}, "x86\0"s},
      {{"APP", "1.0", "x"}, "x64\0"s},
      {{"AP", "2"}, ""},
      {{"-"}, ""},
  };
  for (const Case& c : cases) {
    Strings arguments = {"__complete", "--"};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    const ToolRun run = runOn(file, arguments);
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.words);
  }
  // Not a command for people: the help leaves it out, and it takes one product's words.
  EXPECT_EQ(runTool({"--help"}).out.find("__complete"), std::string::npos);
  EXPECT_EQ(runOn(file, {"__complete"}).status, 2);
  EXPECT_EQ(runOn(file, {"__complete", "a", "b", "c", "d"}).status, 2);
  const ToolRun missing = runOn(folder_.file("missing.db"), {"__complete", "--", ""});
  EXPECT_EQ(missing.status, 3) << missing.describe();
  EXPECT_EQ(missing.out, "");
}

// An installer holding the file: the completion answers while the lock is still held, with
// what it can offer (the commands, and the products only where readers are let in), and puts no
// error on the line. The holder lets go only after the completion returned.
TEST_F(ToolCompletionTest, ALockedFileIsAnsweredWhileTheLockIsStillHeld) {
  using namespace std::string_literals;
  const std::string file = installationFile();
  const Strings codes = {"APP", "CYA", "CYB", "LIB", "SHR", "SUB", "TOOL"};
  const struct {
    const char* begin;
    bool readersLetIn;
  } cases[] = {{"BEGIN EXCLUSIVE", false}, {"BEGIN IMMEDIATE", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.begin);
    LockHolder holder(file, -1, c.begin);
    ASSERT_TRUE(holder.holding());
    const ToolRun run = runOn(file, {"__complete", "--", "C"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, c.readersLetIn ? "CYA\0CYB\0"s : "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(complete(on(file) + "show ").inserted, c.readersLetIn ? codes : Strings{});
    EXPECT_EQ(complete(on(file) + "ch").inserted, Strings{"check"});
    // Still held: a reader that does not wait is kept out.
    if (!c.readersLetIn) {
      EXPECT_NE(tryExecSql(file,
                           "PRAGMA busy_timeout = 0; SELECT count(*) FROM "
                           "product_installation_info"),
                0);
    }
  }
}

TEST_F(ToolCompletionTest, TheManualPageNamesEveryCommandAndOptionOfTheHelp) {
  const std::string page = readFile(VEKDB_MANUAL);
  const ToolRun help = runTool({"--help"});
  ASSERT_EQ(help.status, 0) << help.describe();
  // The page writes a hyphen as \- so that it stays a hyphen in every typesetting.
  auto inRoff = [](std::string text) {
    for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2)) {
      text.replace(at, 1, "\\-");
    }
    return text;
  };
  std::istringstream lines(help.out);
  bool inCommands = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Commands:") {
      inCommands = true;
      continue;
    }
    const Strings words = wordsOf(line);
    if (words.empty()) {
      inCommands = false;
      continue;
    }
    if (inCommands) {
      EXPECT_NE(page.find(".B " + inRoff(words[0])), std::string::npos)
          << "the manual page has no entry for the command " << words[0];
    }
  }
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (auto at = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       at != std::sregex_iterator(); ++at) {
    EXPECT_NE(page.find(inRoff(at->str())), std::string::npos)
        << "the manual page does not name the option " << at->str();
  }
}

}  // namespace
}  // namespace vekdb_test
