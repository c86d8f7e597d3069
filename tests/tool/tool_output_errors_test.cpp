// stdout that refuses what the tool writes (a full disk, a pipe closed under it) fails the run
// with status 1 and the system's reason on stderr, as the core utilities do; a removal whose
// report could not be written is not committed.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

using Strings = std::vector<std::string>;

class ToolOutputErrorsTest : public ToolTest {};

TEST_F(ToolOutputErrorsTest, AFullDiskFailsEveryCommandAndLeavesTheRemovalUndone) {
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
      {{"remove", "--yes", "APP", "1.0", "64"},
       "vekdb: write error: No space left on device; the removal of APP 1.0 64Bit was not "
       "committed; nothing was removed\n"},
  };
  for (const auto& c : cases) {
    Strings arguments = c.arguments;
    arguments.insert(arguments.end(), {"--db", file});
    const ToolRun run = runTool(arguments, ToolOptions{{}, false, "/dev/full"});
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_EQ(run.err, c.err) << c.arguments[0];
  }
  EXPECT_EQ(fileHash(file), hash);
}

TEST_F(ToolOutputErrorsTest, ARemovalWhoseReportMeetsAClosedPipeIsNotCommitted) {
  const std::string file = folder_.file("large.db");
  writeLargeInstallation(file);
  const uint64_t hash = fileHash(file);

  StalledTool tool({"--db", file, "remove", "--yes", "--verbose", "APP", "1.0", "64"}, {});
  ASSERT_TRUE(tool.waitUntilStalled());
  tool.closeStdout();
  const ToolRun run = tool.finish();
  EXPECT_EQ(run.status, 1) << run.describe();
  EXPECT_EQ(run.err,
            "vekdb: write error: Broken pipe; the removal of APP 1.0 64Bit was not committed; "
            "nothing was removed\n");
  EXPECT_EQ(fileHash(file), hash);
  EXPECT_FALSE(fileExists(file + "-journal"));
}

}  // namespace
}  // namespace vekdb_test
