// VEKDB_DATABASE names the database for every command; --db still wins over it. (A missing file
// it names is tested in tool_failures_test, a name that is not UTF-8 in tool_texts_test.)
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolEnvironmentTest : public ToolTest {
 protected:
  // A database of one product, CODE 1.0 64Bit, at `name` in the test folder.
  std::string oneProductFile(const std::string& name, const std::string& code) const {
    const std::string path = emptyDatabase(name);
    addProduct(path, code, "1.0", "64Bit");
    return path;
  }
};

TEST_F(ToolEnvironmentTest, TheVariableNamesTheFileUnlessDbNamesAnother) {
  // Beside the machine-wide database, so that a run that ignored the variable would find MACHINE.
  const std::string machineWide = prepareDatabaseFolder();
  createCurrentDatabase(machineWide);
  addProduct(machineWide, "MACHINE", "1.0", "64Bit");
  // A name beyond ASCII: the Windows tool reads the environment as UTF-16.
  const std::string named = oneProductFile("Inställ \xe2\x82\xac.db", "NAMED");
  const std::string given = oneProductFile("given.db", "GIVEN");
  const struct {
    const char* what;
    Strings arguments;
    std::string variable;
    std::string expected;  // the file the document names
  } cases[] = {
      {"the variable", {"list", "--json"}, named, named},
      {"--db wins", {"--db", given, "list", "--json"}, named, given},
      {"--db= wins", {"list", "--db=" + given, "--json"}, named, given},
      {"a product command", {"show", "NAMED", "--json"}, named, named},
      {"a dry run", {"remove", "--dry-run", "--json", "NAMED"}, named, named},
  };
  for (const auto& each : cases) {
    const ToolRun run = runTool(each.arguments, {{"VEKDB_DATABASE", each.variable}});
    ASSERT_EQ(run.status, 0) << each.what << "\n" << run.describe();
    EXPECT_EQ(parsed(run)["database"], each.expected) << each.what << "\n" << run.out;
  }
#if !defined(_WIN32)
  // An empty variable is unset. (Windows' machine-wide file lies under the real common-files
  // folder, not the test's.)
  const ToolRun unset = runTool({"list", "--json"}, Environment{{"VEKDB_DATABASE", ""}});
  EXPECT_EQ(parsed(unset)["database"], machineWide) << unset.describe();
#endif
  const ToolRun list = runTool({"list"}, {{"VEKDB_DATABASE", named}});
  EXPECT_NE(list.out.find("NAMED"), std::string::npos) << list.describe();
  EXPECT_EQ(queryValue(named, "SELECT count(*) FROM product_installation_info"), "1");
}

TEST_F(ToolEnvironmentTest, TheCompletionsCommandReadsTheFileItNames) {
  oneProductFile("named.db", "NAMED");
  const ToolRun run =
      runTool({"__complete", "--", "NA"}, {{"VEKDB_DATABASE", folder_.file("named.db")}});
  ASSERT_EQ(run.status, 0) << run.describe();
  EXPECT_EQ(run.out, std::string("NAMED\0", 6));
}

}  // namespace
}  // namespace vekdb_test
