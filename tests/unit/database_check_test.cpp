// The database check in process: each kind of problem on a small file that has just it, nothing
// on a sound file, and one state of the file for the whole check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
       "BLOB, a number or NULL) or is a text with a NUL character in it, which the library's "
       "queries never match, so it can neither find nor remove such a row"},
      {"INSERT INTO product_reference_info VALUES (NULL, '1.0', '64Bit', 'APP', '1.0', '64Bit', "
       "'x')",
       "non-text-key: 1 row of product_reference_info holds a key cell that is not text (a BLOB, "
       "a number or NULL) or is a text with a NUL character in it, which the library's queries "
       "never match, so it can neither find nor remove such a row"},
      {"INSERT INTO package_installation_info VALUES (CAST(X'41004200' AS TEXT), '1.0', "
       "'64Bit', 'p', '1.0')",
       "non-text-key: 1 row of package_installation_info holds a key cell that is not text (a "
       "BLOB, a number or NULL) or is a text with a NUL character in it, which the library's "
       "queries never match, so it can neither find nor remove such a row"},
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

// As vekDbGetProductInstallDir finds and tests it: a row whose key cells are not all text names
// no product, and a product whose family text names no family is reported as that alone.
TEST_F(DatabaseCheckTest, AnInstallDirectoryIsMissingWhereTheLookupSaysSo) {
  const std::string present = folder_.file("present");
  std::filesystem::create_directory(present);
  execSql(path_,
          "INSERT INTO product_installation_info VALUES ('GONE', '1.0', '64Bit', 1), "
          "('EMPTY', '1.0', '64Bit', 1), ('ODD', '1.0', '64bit', 1);"
          "INSERT INTO product_reference_info VALUES ('GONE', '1.0', '64Bit', 'APP', '1.0', "
          "'64Bit', 'x'), ('EMPTY', '1.0', '64Bit', 'APP', '1.0', '64Bit', 'x');"
          "INSERT INTO product_installation_meta_info VALUES "
          "('APP', '1.0', '64Bit', 'InstallDir', " +
              quoted(present) +
              "), ('LIB', '1.0', X'3634426974', 'InstallDir', '/no/such/lib'), "
              "('GONE', '1.0', '64Bit', 'InstallDir', '/no/such/gone'), "
              "('EMPTY', '1.0', '64Bit', 'InstallDir', ''), "
              "('ODD', '1.0', '64bit', 'InstallDir', '/no/such/odd')");
  const std::vector<std::string> found = check();
  std::vector<std::string> dirs;
  for (const std::string& line : found) {
    if (line.rfind("missing-install-dir: ", 0) == 0) dirs.push_back(line);
  }
  EXPECT_EQ(dirs, (std::vector<std::string>{
                      "missing-install-dir: GONE 1.0 64Bit: the install directory /no/such/gone "
                      "does not exist",
                      "missing-install-dir: EMPTY 1.0 64Bit: the recorded install directory is "
                      "empty",
                  }));
  for (const char* code : {"APP", "LIB", "GONE", "EMPTY"}) {
    std::string dir;
    bool stored = false;
    const int32_t lookup = communicator_.getProductInstallDir(code, "1.0", 1, dir, &stored);
    const bool reported = std::any_of(dirs.begin(), dirs.end(), [&](const std::string& line) {
      return line.find(std::string(": ") + code + " ") != std::string::npos;
    });
    EXPECT_EQ(reported, stored && lookup == VEKDB_NOT_FOUND) << code;
  }
}

// The install directories too are read in one select, not one lookup per product.
TEST_F(DatabaseCheckTest, AThousandProductsAreCheckedByTheSameStatementsAsOne) {
  auto statementsFor = [&](int products) {
    return statementsOfRead(folder_.file("check-" + std::to_string(products) + ".db"), products,
                            [&](VEKDBCommunicator& communicator) {
                              std::vector<Problem> problems;
                              EXPECT_EQ(VEKWrapper::checkDatabase(communicator, problems),
                                        VEKDB_OK);
                              // Each install directory is missing, and nothing else is wrong.
                              EXPECT_EQ(problems.size(), static_cast<std::size_t>(products));
                            });
  };
  EXPECT_EQ(statementsFor(1000), statementsFor(1));
}

}  // namespace
}  // namespace vekdb_test
