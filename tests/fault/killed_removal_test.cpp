// A process killed with SIGKILL in the middle of a large removal, or while it creates the
// file. The removal has no transaction around it, so the file afterwards must hold each row
// whole or not at all, in the order the removal deletes (dependencies before the product), pass
// the engine's integrity check, and let a later session finish the removal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/SessionRegistry.h"
#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

class KilledProcessTest : public CommonFilesTest {};

// The rows of `rows` that belong to products whose code starts with `prefix`.
std::set<std::string> rowsOf(const std::set<std::string>& rows, const std::string& prefix) {
  std::set<std::string> selected;
  for (const std::string& row : rows) {
    if (row.find("|" + prefix) != std::string::npos) selected.insert(row);
  }
  return selected;
}

// A later session removes BIG whole and leaves every row of the products that stay.
void finishRemovalOfBig(const std::string& path, const std::set<std::string>& keptRows) {
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "BIG", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  EXPECT_EQ(allRows(path), keptRows);
}

TEST_F(KilledProcessTest, EveryRowIsWholeOrGoneAndALaterSessionFinishesTheRemoval) {
  const std::string path = prepareDatabaseFolder();
  std::random_device seed;
  const unsigned roundsSeed = seed();
  RecordProperty("seed", static_cast<int>(roundsSeed & 0x7fffffff));
  std::mt19937 random(roundsSeed);
  constexpr int kRounds = 8;
  int killedMidway = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(roundsSeed));
    for (const char* suffix : {"", "-journal"}) unlink((path + suffix).c_str());
    createCurrentDatabase(path);
    addProductTree(path, "KEEP", 4);
    const std::set<std::string> keptRows = allRows(path);
    addProductTree(path, "BIG", 60);
    const std::set<std::string> original = allRows(path);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = forkChild([&] {
      close(ready[0]);
      const char* session = nullptr;
      if (vekDbCreateSession(&session, 1) != VEKDB_OK) return 2;
      (void)!write(ready[1], "r", 1);
      const int32_t result = vekDbDeleteTopLevelProduct(session, "BIG", "1.0", Family64Bit);
      vekDbCloseSession(session);
      return result == VEKDB_OK ? 0 : 3;
    });
    close(ready[1]);
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    usleep(std::uniform_int_distribution<useconds_t>(1000, 150000)(random));
    kill(child, SIGKILL);
    const int status = waitForChild(child);
    if (status == -1) {
      ++killedMidway;
    } else {
      ASSERT_EQ(status, 0) << "the removal finished with a failure";
    }

    // A reader may meet the journal the killed process left; it must answer with a defined code.
    const char* reader = nullptr;
    const int32_t readOnly = vekDbCreateSession(&reader, 0);
    EXPECT_TRUE(isDefinedResult(readOnly)) << readOnly;
    if (readOnly == VEKDB_OK) vekDbCloseSession(reader);

    EXPECT_EQ(integrityCheck(path), "ok");
    const std::set<std::string> after = allRows(path);
    for (const std::string& row : after) {
      EXPECT_EQ(original.count(row), 1u) << "a row that was never written: " << row;
    }
    for (const std::string& row : keptRows) {
      EXPECT_EQ(after.count(row), 1u) << "an unrelated row was lost: " << row;
    }
    // The product itself goes last: while any of its dependencies is left, so is it.
    const bool productLeft =
        queryValue(path, "SELECT count(*) FROM product_installation_info WHERE SAPCode = 'BIG'") ==
        "1";
    const std::string dependenciesLeft = queryValue(
        path, "SELECT count(*) FROM product_installation_info WHERE SAPCode LIKE 'BIG-D%'");
    if (!productLeft) {
      EXPECT_EQ(dependenciesLeft, "0");
    }

    finishRemovalOfBig(path, keptRows);
    EXPECT_TRUE(rowsOf(allRows(path), "BIG").empty());
  }
  RecordProperty("killed_midway", killedMidway);
  std::printf("killed in the middle of the removal in %d of %d rounds\n", killedMidway, kRounds);
}

// The same kill made deterministic and exhaustive: the child kills itself as its n-th statement
// starts, for every n, so the removal is cut after each delete it makes in turn. Every cut must
// leave the rows that a removal finds the product, its dependencies and their packages by, so
// that the next removal deletes every row of the tree.
StatementTrace::Hook killAtStatement(int& remaining) {
  return [&remaining](const std::string&) {
    if (--remaining == 0) raise(SIGKILL);
  };
}

TEST_F(KilledProcessTest, AKillBeforeAnyStatementOfTheRemovalIsFinishedByTheNextRemoval) {
  const std::string path = prepareDatabaseFolder();
  int cuts = 0;
  for (int statement = 1;; ++statement) {
    SCOPED_TRACE("killed at statement " + std::to_string(statement));
    for (const char* suffix : {"", "-journal"}) unlink((path + suffix).c_str());
    createCurrentDatabase(path);
    addProductTree(path, "KEEP", 2);
    const std::set<std::string> keptRows = allRows(path);
    addProductTree(path, "BIG", 3);
    // A second level below the first dependency.
    addProduct(path, "BIG-E", "1.0", "32Bit");
    addMeta(path, "BIG-E", "1.0", "32Bit", "Name", "second level");
    addPackage(path, "BIG-E", "1.0", "32Bit", "core", "1.0");
    addReference(path, "BIG-E", "1.0", "32Bit", "BIG-D0", "1.0", "32Bit");
    addMeta(path, "BIG", "1.0", "64Bit", "BaseVersion", "0.9");
    addProduct(path, "BIG", "0.9", "64Bit");

    const pid_t child = forkChild([&] {
      const char* session = nullptr;
      if (vekDbCreateSession(&session, 1) != VEKDB_OK) return 2;
      int remaining = statement;
      const StatementTrace trace(*VEKWrapper::findSessionRecord(session)->communicator,
                                 killAtStatement(remaining));
      const int32_t result = vekDbDeleteTopLevelProduct(session, "BIG", "1.0", Family64Bit);
      return result == VEKDB_OK ? 0 : 3;
    });
    const int status = waitForChild(child);
    ASSERT_TRUE(status == -1 || status == 0) << status;

    EXPECT_EQ(integrityCheck(path), "ok");
    finishRemovalOfBig(path, keptRows);
    if (status == 0) break;  // the removal ran to its end before the n-th statement
    ++cuts;
  }
  RecordProperty("cuts", cuts);
  EXPECT_GT(cuts, 40);
}

// The kill before each statement of creating a new file: the schema step of the first writable
// session. Whatever it left, a reader gets a defined answer and the next writer a whole schema.
int statementsBeforeKill = 0;

// Every connection the session opens is traced from its start, the count shared. The traces
// stay for the child's life, which ends by the kill or by _exit.
std::vector<std::unique_ptr<StatementTrace>> newConnectionTraces;

int traceNewConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  newConnectionTraces.push_back(
      std::make_unique<StatementTrace>(db, killAtStatement(statementsBeforeKill)));
  return SQLITE_OK;
}

TEST_F(KilledProcessTest, AKillWhileTheFileIsCreatedLeavesAFileTheNextSessionCanUse) {
  const std::string path = databasePath();
  int cuts = 0;
  for (int statement = 1;; ++statement) {
    SCOPED_TRACE("killed at statement " + std::to_string(statement));
    for (const char* suffix : {"", "-journal"}) unlink((path + suffix).c_str());
    const pid_t child = forkChild([&] {
      statementsBeforeKill = statement;
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceNewConnection));
      const char* session = nullptr;
      return vekDbCreateSession(&session, 1) == VEKDB_OK ? 0 : 3;
    });
    const int status = waitForChild(child);
    ASSERT_TRUE(status == -1 || status == 0) << status;
    if (status == 0) break;  // created before the n-th statement came
    ++cuts;

    const char* session = nullptr;
    const int32_t readOnly = vekDbCreateSession(&session, 0);
    EXPECT_TRUE(isDefinedResult(readOnly)) << readOnly;
    if (readOnly == VEKDB_OK) {
      EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    }

    ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    if (fileExists(path)) {
      EXPECT_EQ(integrityCheck(path), "ok");
      EXPECT_EQ(queryValue(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "8");
      EXPECT_EQ(storedSchemaVersion(path), "2");
    }
  }
  RecordProperty("cuts", cuts);
  EXPECT_GT(cuts, 5);
}

}  // namespace
}  // namespace vekdb_test
