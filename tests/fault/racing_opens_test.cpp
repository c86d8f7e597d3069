// Several processes open writable sessions at the same instant on a file that is missing, or
// that has the older layout and holds installations: one of them creates or upgrades it, and
// every other must find the work done rather than try it again over what was just made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fault/FaultSupport.h"
#include "fault/SessionWorkers.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

// Races are repeated this many times per case. The opens that tried to create or upgrade what
// another had just made failed in every round (240 of 240 on 2 cores, 90 of 90 on 15); the
// further rounds are for rarer interleavings of the opens that replaced them.
constexpr int kRounds = 10;

// Installations in the older layout: products that reference the one before, each with
// meta-information, a package with its own meta-information and reference, and a user action.
void addVersion1Rows(const std::string& path) {
  std::string sql = "BEGIN;";
  for (int i = 0; i < 30; ++i) {
    const std::string product = quoted("P" + std::to_string(i)) + ", '1." + std::to_string(i) + "'";
    sql += "INSERT INTO product_installation_info VALUES (" + product + ", 1);";
    sql += "INSERT INTO product_installation_meta_info VALUES (" + product + ", 'Name', 'n');";
    sql += "INSERT INTO package_installation_info VALUES (" + product + ", 'core', '2.0');";
    sql += "INSERT INTO package_installation_meta_info VALUES (" + product +
           ", 'core', '2.0', 'Size', '7');";
    sql += "INSERT INTO Package_reference_info VALUES ('core', '2.0', " + product + ", 'dep');";
    sql += "INSERT INTO user_action_info VALUES (" + product + ", 'install', '2024-01-01');";
    if (i > 0) {
      sql += "INSERT INTO product_reference_info VALUES (" + quoted("P" + std::to_string(i - 1)) +
             ", '1." + std::to_string(i - 1) + "', " + product + ", 'dependency');";
    }
  }
  execSql(path, sql + "COMMIT;");
}

Rows schemaObjects(const std::string& path) {
  return query(path, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
}

enum class Start { kMissing, kVersion1 };

struct OpenRace {
  const char* name;
  int processes;
  Start start;
};

void PrintTo(const OpenRace& race, std::ostream* out) { *out << race.name; }

void prepareStart(const std::string& path, Start start) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
  if (start == Start::kVersion1) {
    createVersion1Database(path);
    addVersion1Rows(path);
  }
}

class RacingOpensTest : public CommonFilesTest, public ::testing::WithParamInterface<OpenRace> {
 protected:
  // What the file must look like once opened: for a missing file the schema a new file gets,
  // for an older one the file as one lone session upgrades it.
  void prepareExpected() {
    const std::filesystem::path alone = folder_.path() / "alone";
    std::filesystem::create_directories(alone / "Zarbo" / "vorn");
    const std::string reference = (alone / "Zarbo" / "vorn" / "qzvek.db").string();
    prepareStart(reference, GetParam().start);
    if (GetParam().start == Start::kMissing) {
      createCurrentDatabase(reference);
    } else {
      std::string output;
      ASSERT_EQ(runWorkerAlone({"open", "rw", "close"}, alone.string(), output), 0) << output;
    }
    expectedSchema_ = schemaObjects(reference);
    expectedRows_ = allRows(reference);
  }

  Rows expectedSchema_;
  std::set<std::string> expectedRows_;
};

TEST_P(RacingOpensTest, EveryWritableOpenFindsTheFileCurrent) {
  const OpenRace& race = GetParam();
  const std::string path = prepareDatabaseFolder();
  prepareExpected();
  int busyResults = 0;
  int filesLeftBehind = 0;

  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    prepareStart(path, race.start);

    Barrier start;
    Barrier closing;
    std::vector<std::unique_ptr<SessionWorker>> workers;
    for (int w = 0; w < race.processes; ++w) {
      std::vector<std::string> orders = start.waitOrder();
      append(orders, {"open", "rw"});
      append(orders, closing.waitOrder());
      append(orders, {"close"});
      workers.push_back(
          std::make_unique<SessionWorker>(orders, std::vector<const Barrier*>{&start, &closing}));
    }
    for (auto& worker : workers) EXPECT_TRUE(worker->readThrough("waiting")) << worker->output();
    start.release();
    // Every session stays open until all have opened and the file was looked at: a session that
    // created the file deletes it at close while it holds only the schema.
    for (auto& worker : workers) EXPECT_TRUE(worker->readThrough("open")) << worker->output();

    if (fileExists(path)) {
      EXPECT_EQ(storedSchemaVersion(path), "2");
      EXPECT_EQ(
          queryValue(path, "SELECT Value FROM vek_meta WHERE Key = 'schema_compatibility_version'"),
          "1");
      EXPECT_EQ(integrityCheck(path), "ok");
      EXPECT_EQ(schemaObjects(path), expectedSchema_);
      EXPECT_EQ(allRows(path), expectedRows_);
    } else {
      ADD_FAILURE() << "no file while the sessions are open";
    }

    closing.release();
    for (size_t w = 0; w < workers.size(); ++w) {
      EXPECT_EQ(workers[w]->finish(), 0) << "worker " << w << ":\n" << workers[w]->output();
      busyResults += workers[w]->busyResults();
    }
    if (race.start == Start::kMissing && fileExists(path)) ++filesLeftBehind;
  }
  RecordProperty("busy_results", busyResults);
  RecordProperty("files_left_behind", filesLeftBehind);
  std::printf("%s: %d BUSY results met and retried; %d rounds left a created file behind\n",
              race.name, busyResults, filesLeftBehind);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessesAndFiles, RacingOpensTest,
    ::testing::Values(OpenRace{"EightProcessesMissingFile", 8, Start::kMissing},
                      OpenRace{"EightProcessesVersion1File", 8, Start::kVersion1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vekdb_test
