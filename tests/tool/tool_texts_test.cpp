// Texts outside ASCII on the command line and in the output: a product code typed as an argument
// (on Windows handed over as UTF-16) matches the stored UTF-8 one, and comes back intact on a
// pipe and in JSON; a file name that is not UTF-8 is refused as such.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// U+00C4, and U+1D518, which UTF-16 holds in two units.
constexpr const char* kCode = "\xC3\x84PP-\xF0\x9D\x94\x98";
constexpr const char* kName = "\xC3\x9Cn\xC3\xAF";

class ToolTextsTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = emptyDatabase("texts.db");
    addProduct(file_, kCode, "1.0", "32Bit", "1");
    addMeta(file_, kCode, "1.0", "32Bit", "Name", kName);
  }
};

TEST_F(ToolTextsTest, ACodeOutsideAsciiIsFoundFromTheCommandLineAndPrintedIntact) {
  const std::string code = kCode;
  const ToolRun show = runOn(file_, {"show", code, "1.0", "32"});
  ASSERT_EQ(show.status, 0) << show.describe();
  EXPECT_EQ(show.out.substr(0, show.out.find('\n')), code + " 1.0 32Bit");
  EXPECT_NE(show.out.find(std::string("  Name  ") + kName + "\n"), std::string::npos) << show.out;

  const ToolRun list = runOn(file_, {"list"});
  ASSERT_EQ(list.status, 0) << list.describe();
  // Aligned by characters, not bytes: the code is five characters wide, as wide as "CODE ".
  EXPECT_EQ(list.out, "CODE   VERSION  FAMILY  STATUS\n" + code + "  1.0      32Bit   1\n");

  const ToolRun meta = runOn(file_, {"meta", code, "1.0", "32", "Name", "--json"});
  ASSERT_EQ(meta.status, 0) << meta.describe();
  const OrderedJson document = parsed(meta);
  EXPECT_EQ(document["product"]["sapCode"], code);
  EXPECT_EQ(document["value"], kName);

  // Another case of the same letters is another code.
  const ToolRun other = runOn(file_, {"show", "\xC3\xA4pp-\xF0\x9D\x94\x98", "1.0", "32"});
  EXPECT_EQ(other.status, 3) << other.describe();
}

#if !defined(_WIN32)
// POSIX names files in bytes, so a name need not be UTF-8 (Windows hands over UTF-16, which always
// converts). Given with --db or VEKDB_DATABASE, such a name is refused before anything is opened,
// whether a file has it or not.
TEST_F(ToolTextsTest, AFileNameThatIsNotUtf8IsRefusedForWhatItIs) {
  const std::string latin1 = emptyDatabase("caf\xe9.db");
  addProduct(latin1, "APP", "1.0", "64Bit");
  const uint64_t hash = fileHash(latin1);
  const struct {
    const char* file;  // the name in the test folder
    const char* shown;
  } files[] = {{"caf\xe9.db", "caf\\xe9.db"}, {"absent-caf\xe9.db", "absent-caf\\xe9.db"}};
  for (const auto& file : files) {
    for (const bool byVariable : {false, true}) {
      SCOPED_TRACE(std::string(file.shown) + (byVariable ? " by VEKDB_DATABASE" : " by --db"));
      const std::string path = folder_.file(file.file);
      auto runNaming = [&](Strings arguments) {
        if (byVariable) return runTool(arguments, {{"VEKDB_DATABASE", path}});
        return runOn(path, std::move(arguments));
      };
      for (const Strings& arguments : {Strings{"list"}, Strings{"remove", "--dry-run", "APP"},
                                       Strings{"remove", "--yes", "APP"}}) {
        const ToolRun run = runNaming(arguments);
        EXPECT_EQ(run.status, 2) << run.describe();
        EXPECT_EQ(run.err, "vekdb: bad arguments: the file name " + folder_.file(file.shown) +
                               " is not valid UTF-8, which a database's name must be; rename "
                               "the file, or give " +
                               (byVariable ? "VEKDB_DATABASE" : "--db") +
                               " a link to it under a UTF-8 name (nothing was opened)\n");
      }
      const ToolRun json = runNaming({"list", "--json"});
      EXPECT_EQ(parsed(json)["error"]["exitStatus"], 2) << json.describe();
    }
  }
  EXPECT_EQ(fileHash(latin1), hash);
  EXPECT_FALSE(fileExists(folder_.file("absent-caf\xe9.db")));
}
#endif

}  // namespace
}  // namespace vekdb_test
