// The dry run's private copy of the database goes on every way the run can end: Ctrl-C, a
// termination request, a closed terminal, or a pipe closed under its report. Each run is caught
// while it writes a report longer than the pipe holds, with the copy still in place.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "ToolFixture.h"
#include "support/Files.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

class ToolDryRunCleanupTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = folder_.file("large.db");
    writeLargeInstallation(file_);
    temporary_ = folder_.file("tmp");
    fs::create_directory(temporary_);
  }

  // The dry run with its report row by row, far longer than a pipe holds.
  std::vector<std::string> dryRun() const {
    return {"--db", file_, "remove", "--dry-run", "--verbose", "APP", "1.0", "64"};
  }

  // The dry run, stalled in its report with its copy in the temporary folder.
  std::unique_ptr<StalledTool> stalledDryRun() const {
    auto tool = std::make_unique<StalledTool>(dryRun(), temporaryFolderEnvironment(temporary_));
    EXPECT_TRUE(tool->waitUntilStalled());
    EXPECT_FALSE(fs::is_empty(temporary_));
    return tool;
  }

  std::string temporary_;
};

TEST_F(ToolDryRunCleanupTest, AnInterruptedDryRunLeavesNoCopyBehind) {
  const uint64_t hash = fileHash(file_);
  const ToolRun whole = runTool(dryRun(), temporaryFolderEnvironment(temporary_));
  ASSERT_EQ(whole.status, 0) << whole.describe();
  auto tool = stalledDryRun();
  if (!tool->interrupt()) GTEST_SKIP() << "no console to send Ctrl-C through";
  const ToolRun run = tool->finish();
  EXPECT_TRUE(run.endedByInterrupt()) << run.describe();
  EXPECT_LT(run.out.size(), whole.out.size());
  EXPECT_TRUE(fs::is_empty(temporary_));
  EXPECT_EQ(fileHash(file_), hash);
}

#if !defined(_WIN32)
// Windows has neither signal; a console that closes sends a control event, as Ctrl-C does above.
TEST_F(ToolDryRunCleanupTest, ATerminatedOrHungUpDryRunLeavesNoCopyBehind) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const uint64_t hash = fileHash(file_);
    auto tool = stalledDryRun();
    tool->sendSignal(signalNumber);
    const ToolRun run = tool->finish();
    EXPECT_EQ(run.signal, signalNumber) << run.describe();
    EXPECT_TRUE(fs::is_empty(temporary_));
    EXPECT_EQ(fileHash(file_), hash);
  }
}
#endif

TEST_F(ToolDryRunCleanupTest, ADryRunWhoseReportMeetsAClosedPipeFailsAndLeavesNoCopyBehind) {
  auto tool = stalledDryRun();
  tool->closeStdout();
  const ToolRun run = tool->finish();
  EXPECT_EQ(run.status, 1) << run.describe();
  EXPECT_EQ(run.err, "vekdb: write error: Broken pipe\n");
  EXPECT_TRUE(fs::is_empty(temporary_));
}

}  // namespace
}  // namespace vekdb_test
