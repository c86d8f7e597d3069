// The database check in process: each kind of problem on a small file that has just it, nothing
// on a sound file, and one state of the file for the whole check.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "inspection/DatabaseCheck.h"
#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::kProblemKinds;
using VEKWrapper::Problem;
using VEKWrapper::VEKDBCommunicator;

// A top-level product using a library, each with a version row naming the other's version.
constexpr const char* kSound =
    "INSERT INTO product_installation_info VALUES ('APP', '1.0', '64Bit', 1), "
    "('LIB', '1.0', '64Bit', 1);"
    "INSERT INTO product_reference_info VALUES ('LIB', '1.0', '64Bit', 'APP', '1.0', '64Bit', "
    "'dependency');"
    "INSERT INTO product_installation_meta_info VALUES ('APP', '1.0', '64Bit', "
    "'LatestInstalledVersion', '1.0');"
    "INSERT INTO package_installation_info VALUES ('APP', '1.0', '64Bit', 'app-main', '1.0');";

class DatabaseCheckTest : public CommonFilesTest {
 protected:
  DatabaseCheckTest() : path_(prepareDatabaseFolder()) {
    createCurrentDatabase(path_);
    execSql(path_, kSound);
  }

  // "kind: message" per problem; `olderLayout` as for a copy of a file of that layout.
  std::vector<std::string> check(std::optional<int32_t> olderLayout = std::nullopt) {
    if (!VEKWrapper::ConnectionTestPeer::connection(communicator_).isOpen()) {
      EXPECT_EQ(communicator_.initDatabase(0), VEKDB_OK);
    }
    std::vector<Problem> problems;
    EXPECT_EQ(VEKWrapper::checkDatabase(communicator_, problems, olderLayout), VEKDB_OK);
    EXPECT_FALSE(VEKWrapper::ConnectionTestPeer::connection(communicator_).inTransaction());
    std::vector<std::string> lines;
    for (const Problem& problem : problems) {
      lines.push_back(std::string(kProblemKinds[problem.kind]) + ": " +
                      (problem.product ? VEKWrapper::productText(*problem.product) + ": " : "") +
                      problem.message);
    }
    return lines;
  }

  const std::string path_;
  VEKDBCommunicator communicator_;
};

TEST_F(DatabaseCheckTest, ASoundFileHasNoProblems) {
  EXPECT_EQ(check(), std::vector<std::string>{});
}

TEST_F(DatabaseCheckTest, TheCopyOfAnOlderFileIsReportedAsOfTheOlderLayoutInTheOrderOfKinds) {
  execSql(path_, "UPDATE vek_meta SET Value = '7' WHERE Key = 'schema_compatibility_version'");
  const std::vector<std::string> found = check(1);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "schema: schema_compatibility_version is \"7\"; expected 1");
  EXPECT_EQ(found[1].rfind("older-layout: the file is of layout version 1, older than the "
                           "current 2: it was checked through a private copy",
                           0),
            0u)
      << found[1];
  EXPECT_EQ(
      check(0).at(1).rfind("older-layout: the file is of a layout without a recorded version", 0),
      0u);
}

// Each of these makes the removal fail, so none of them may pass as clean.
TEST_F(DatabaseCheckTest, WhatTheRemovalCannotHandleIsAProblemOfItsOwnKind) {
  const struct {
    const char* plant;
    const char* problem;
  } cases[] = {
      {"DROP TABLE user_action_info", "missing-table: user_action_info is missing"},
      {"DROP TABLE package_installation_meta_info; CREATE VIEW package_installation_meta_info AS "
       "SELECT 1 AS SAPCode",
       "missing-table: package_installation_meta_info is a view, not a table"},
      {"ALTER TABLE product_reference_info DROP COLUMN Type",
       "missing-column: product_reference_info has no column Type"},
      {"CREATE TABLE audit (x); CREATE TRIGGER keep_audit BEFORE DELETE ON "
       "product_reference_info BEGIN INSERT INTO audit VALUES (old.SAPCode); END; DROP TABLE "
       "audit",
       "broken-trigger: a trigger on product_reference_info (keep_audit) no longer compiles for "
       "DELETE, which then fails (it names what is gone)"},
      {"CREATE TABLE t (x); CREATE VIEW v AS SELECT x FROM t; DROP TABLE t",
       "broken-view: the view v no longer compiles (it names what is gone)"},
      {"INSERT INTO product_installation_info VALUES (X'41', '1.0', '64Bit', 1), "
       "('A', '1.0', '64Bit', 1)",
       "non-text-key: 1 row of product_installation_info holds a key cell that is not text (a "
       "BLOB, a number or NULL), which the library's queries never match, so it can neither "
       "find nor remove such a row"},
      {"INSERT INTO product_reference_info VALUES (NULL, '1.0', '64Bit', 'APP', '1.0', '64Bit', "
       "'x')",
       "non-text-key: 1 row of product_reference_info holds a key cell that is not text (a BLOB, "
       "a number or NULL), which the library's queries never match, so it can neither find nor "
       "remove such a row"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plant);
    const std::string file = folder_.file("case" + std::to_string(number++) + ".db");
    createCurrentDatabase(file);
    execSql(file, kSound);
    execSql(file, c.plant);
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(file, 0), VEKDB_OK);
    std::vector<Problem> problems;
    ASSERT_EQ(VEKWrapper::checkDatabase(communicator, problems), VEKDB_OK);
    std::vector<std::string> lines;
    for (const Problem& problem : problems) {
      lines.push_back(std::string(kProblemKinds[problem.kind]) + ": " + problem.message);
    }
    // The NULL code is also a reference from APP to a product that is not there.
    if (lines.size() > 1) lines.resize(1);
    EXPECT_EQ(lines, std::vector<std::string>{c.problem});
  }
}

// A writer that installs version 2.0 and records it as the latest in one transaction, between
// the check's read of the products and its read of the version rows, is not seen half.
TEST_F(DatabaseCheckTest, AWriterCommittingDuringTheCheckIsNotSeenHalf) {
  ASSERT_EQ(communicator_.initDatabase(0), VEKDB_OK);
  int attempts = 0;
  std::vector<std::string> problems;
  {
    StatementTrace trace(communicator_, [&](const std::string& sql) {
      if (sql.find("product_installation_meta_info WHERE Key IN") == std::string::npos) return;
      ++attempts;
      (void)tryExecSql(path_,
                       "PRAGMA busy_timeout = 0; BEGIN IMMEDIATE;"
                       "INSERT INTO product_installation_info VALUES ('APP', '2.0', '64Bit', 1);"
                       "UPDATE product_installation_meta_info SET Value = '2.0' WHERE "
                       "Key = 'LatestInstalledVersion'; COMMIT;");
    });
    problems = check();
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace vekdb_test
