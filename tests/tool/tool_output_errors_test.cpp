// stdout that refuses what the tool writes (a full disk, a pipe closed under it) fails the run
// with status 1 and the system's reason on stderr, as the core utilities do. A removal is
// committed before its report is written, so that no reader of stdout holds the write lock; when
// the report then fails, stderr says that the removal was committed.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolOutputErrorsTest : public ToolTest {};

TEST_F(ToolOutputErrorsTest, AFullDiskFailsEveryCommand) {
  const std::string file = installationFile();
  const uint64_t hash = fileHash(file);
  const struct {
    Strings arguments;
    const char* err;
  } cases[] = {
      {{"list"}, "vekdb: write error: No space left on device\n"},
      {{"list", "--json"}, "vekdb: write error: No space left on device\n"},
      {{"tree"}, "vekdb: write error: No space left on device\n"},
      {{"--version"}, "vekdb: write error: No space left on device\n"},
      {{"remove", "--dry-run", "APP", "1.0", "64"},
       "vekdb: write error: No space left on device\n"},
  };
  for (const auto& c : cases) {
    Strings arguments = c.arguments;
    arguments.insert(arguments.end(), {"--db", file});
    const ToolRun run = runTool(arguments, ToolOptions{{}, false, "/dev/full"});
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_EQ(run.err, c.err) << c.arguments[0];
  }
  EXPECT_EQ(fileHash(file), hash);

  for (const char* format : {"", "--json"}) {
    SCOPED_TRACE(format);
    const std::string removed = folder_.file(std::string("removed") + format + ".db");
    writeInstallation(removed);
    Strings arguments{"--db", removed, "remove", "--yes", "APP", "1.0", "64"};
    if (*format != '\0') arguments.emplace_back(format);
    const ToolRun run = runTool(arguments, ToolOptions{{}, false, "/dev/full"});
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_EQ(run.err,
              "vekdb: write error: No space left on device; the removal of APP 1.0 64Bit was "
              "committed\n");
    EXPECT_EQ(queryValue(removed, "SELECT count(*) FROM product_installation_info"), "4");
  }
}

TEST_F(ToolOutputErrorsTest, AStalledReaderOfTheReportKeepsNoOtherWriterOut) {
  // vekdb remove --yes --verbose BIG | less: the pager reads nothing for a while; another
  // installer's write must not wait for it.
  const struct {
    Strings arguments;
    const char* orphanedBy;  // deleted first, so that what APP used is left to autoremove
    const char* subject;
  } cases[] = {
      {{"remove", "--yes", "--verbose", "APP", "1.0", "64"}, "", "APP 1.0 64Bit"},
      {{"autoremove", "--yes", "--verbose"},
       "DELETE FROM product_installation_info WHERE SAPCode = 'APP'",
       "the 1000 orphans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const std::string file = folder_.file(c.arguments[0] + ".db");
    writeLargeInstallation(file);
    execSql(file, c.orphanedBy);
    Strings arguments = c.arguments;
    arguments.insert(arguments.begin(), {"--db", file});
    StalledTool tool(arguments, {});
    ASSERT_TRUE(tool.waitUntilStalled());
    EXPECT_EQ(tryExecSql(file,
                         "INSERT INTO product_installation_info VALUES ('LATE', '1.0', "
                         "'64Bit', 1)"),
              0);
    tool.closeStdout();
    const ToolRun run = tool.finish();
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_EQ(run.err, std::string("vekdb: write error: Broken pipe; the removal of ") + c.subject +
                           " was committed\n");
    EXPECT_EQ(queryValue(file,
                         "SELECT group_concat(SAPCode) FROM product_installation_info"
                         " WHERE SAPCode NOT LIKE 'DEP%'"),
              "LATE");
    EXPECT_EQ(queryValue(file, "SELECT count(*) FROM product_installation_info"), "1");
    EXPECT_FALSE(fileExists(file + "-journal"));
  }
}

}  // namespace
}  // namespace vekdb_test
