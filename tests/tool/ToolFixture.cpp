/*
 * Builds the databases the tool tests work on, runs the tool against them and turns its JSON into
 * values that are easy to compare. A test's SetUp puts a path into file_, and run() and
 * installed() then work on that file. The constructor points the backup folder into the test's own
 * folder before any of this, and the destructor removes the setting. The functions that write a
 * database first create its tables and then add rows, because the rows need the tables.
 */
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {

// The last argument replaces a value that the surrounding environment may already have set.
// folder_ belongs to the base class and is therefore ready here.
ToolTest::ToolTest() { setenv("VEKDB_BACKUP_DIR", backupFolder().c_str(), 1); }

ToolTest::~ToolTest() { unsetenv("VEKDB_BACKUP_DIR"); }

std::vector<std::string> ToolTest::backups() const {
  std::vector<std::string> names;
  std::error_code error;
  // With an error code, a folder that does not exist gives an empty list instead of an exception,
  // so a test can check that no backup was made.
  for (const auto& entry : std::filesystem::directory_iterator(backupFolder(), error)) {
    const std::string name = entry.path().filename().string();
    // rfind() with position 0 can match only at the start, so this tests for the prefix; other
    // files in the folder are left out.
    if (name.rfind("vekdb-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ToolTest::writeInstallation(const std::string& path) const {
  createCurrentDatabase(path);
  for (const char* code : {"APP", "LIB", "SUB", "SHR", "CYA", "CYB"}) {
    addProduct(path, code, "1.0", "64Bit");
  }
  addProduct(path, "TOOL", "2.0", "32Bit", "3");
  // The product that is used comes first and the one using it second: this line says that APP uses
  // LIB.
  addReference(path, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
  addReference(path, "SHR", "1.0", "64Bit", "APP", "1.0", "64Bit");
  // GONE is missing from the products added above, so this reference points to something not
  // installed.
  addReference(path, "GONE", "1.0", "64Bit", "APP", "1.0", "64Bit", "optional");
  addReference(path, "SUB", "1.0", "64Bit", "LIB", "1.0", "64Bit");
  // With this, SHR has two users, APP and TOOL, so it is still in use when APP alone goes.
  addReference(path, "SHR", "1.0", "64Bit", "TOOL", "2.0", "32Bit");
  // These two references form a ring: each of the products has a user, though no top-level product
  // leads to them.
  addReference(path, "CYB", "1.0", "64Bit", "CYA", "1.0", "64Bit");
  addReference(path, "CYA", "1.0", "64Bit", "CYB", "1.0", "64Bit");

  addMeta(path, "APP", "1.0", "64Bit", "Name", "App");
  addMeta(path, "APP", "1.0", "64Bit", "InstallDir", appDir());
  addMeta(path, "APP", "1.0", "64Bit", "LatestInstalledVersion", "1.0");
  addMeta(path, "TOOL", "2.0", "32Bit", "InstallDir", missingDir());
  addMeta(path, "LIB", "1.0", "64Bit", "Name", "Lib");
  addMeta(path, "SHR", "1.0", "64Bit", "Name", "Shared");

  addPackage(path, "APP", "1.0", "64Bit", "app-main", "1.0");
  addPackage(path, "APP", "1.0", "64Bit", "app-extra", "1.0");
  addPackage(path, "LIB", "1.0", "64Bit", "lib-core", "1.0");
  addPackage(path, "SUB", "1.0", "64Bit", "sub-data", "1.0");
  addPackage(path, "SHR", "1.0", "64Bit", "shr", "1.0");
  addPackageMeta(path, "APP", "1.0", "64Bit", "app-main", "1.0", "Size", "10");
  addPackageMeta(path, "SHR", "1.0", "64Bit", "shr", "1.0", "Size", "5");
  addPackageReference(path, "app-main", "1.0", "APP", "1.0", "64Bit");
  addUserAction(path, "APP", "1.0", "64Bit", "install", "2026-01-01T00:00:00Z");

  // Only APP's folder is created; the InstallDir recorded for TOOL must stay missing.
  std::filesystem::create_directories(appDir());
}

// The temporary table n holds the numbers from 1 to the count, and each insert draws its rows from
// it: 3 gives DEP1 to DEP3 with package-1 to package-3. It is a table because a WITH clause lasts
// for one statement and three inserts need the numbers. The single transaction avoids a commit for
// every statement. The recursion starts from 1 unconditionally, so a count below 1 still yields
// one dependency.
void ToolTest::writeLargeInstallation(const std::string& path, int dependencies) {
  createCurrentDatabase(path);
  const std::string count = std::to_string(dependencies);
  execSql(path,
          "BEGIN;"
          "CREATE TEMP TABLE n AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
          "WHERE i < " +
              count +
              ") SELECT i FROM n;"
              "INSERT INTO product_installation_info VALUES ('APP', '1.0', '64Bit', 1);"
              "INSERT INTO product_installation_info SELECT 'DEP' || i, '1.0', '64Bit', 1 FROM n;"
              "INSERT INTO product_reference_info SELECT 'DEP' || i, '1.0', '64Bit', 'APP', "
              "'1.0', '64Bit', 'dependency' FROM n;"
              "INSERT INTO package_installation_info SELECT 'DEP' || i, '1.0', '64Bit', "
              "'package-' || i, '1.0' FROM n;"
              "COMMIT;");
}

std::string ToolTest::installationFile() const {
  const std::string path = folder_.file("installation.db");
  writeInstallation(path);
  return path;
}

std::string ToolTest::emptyDatabase(const std::string& name) const {
  const std::string path = folder_.file(name);
  createCurrentDatabase(path);
  return path;
}

std::string ToolTest::olderFile(const std::string& name, bool withMetaTable) const {
  const std::string path = folder_.file(name);
  createVersion1Database(path, withMetaTable);
  // The rows have one value fewer than in the current layout, as this one has no family column.
  execSql(path,
          "INSERT INTO product_installation_info VALUES ('APP', '1.0', 1);"
          "INSERT INTO product_installation_info VALUES ('LIB', '1.0', 1);"
          "INSERT INTO product_reference_info VALUES ('LIB', '1.0', 'APP', '1.0', 'dependency');");
  return path;
}

ToolRun ToolTest::runOn(const std::string& file, std::vector<std::string> arguments) const {
  // Puts the option ahead of the test's own arguments; the vector is a copy, so the caller's stays
  // as it was.
  arguments.insert(arguments.begin(), {"--db", file});
  return runTool(arguments);
}

OrderedJson ToolTest::parsed(const ToolRun& run) {
  // The false turns exceptions off, so bad output gives a discarded value. The check below then
  // fails the test along with the run's description, and the function still returns that value.
  OrderedJson document = OrderedJson::parse(run.out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << "stdout is not one JSON document\n" << run.describe();
  return document;
}

namespace {

// A missing cell reads as empty, as the tool reads it.
void appendCells(const OrderedJson& value, std::vector<std::string>& row) {
  // Nested objects are flattened in their stored order: {"a": "x", "b": {"c": 1, "d": null}} adds
  // "x", "1" and an empty text. Strings are taken without the quotes dump() would add; a list
  // becomes one cell of JSON text.
  if (value.is_object()) {
    for (const auto& [field, member] : value.items()) appendCells(member, row);
  } else if (value.is_string()) {
    row.push_back(value.get<std::string>());
  } else {
    row.push_back(value.is_null() ? "" : value.dump());
  }
}

}  // namespace

std::vector<std::vector<std::string>> rowsOf(const OrderedJson& objects) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& object : objects) {
    std::vector<std::string> row;
    appendCells(object, row);
    rows.push_back(std::move(row));
  }
  // Sorted so that two tables compare equal whatever order their rows came in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string codesOf(const OrderedJson& products) {
  std::string codes;
  for (const auto& product : products) {
    // Each product must have sapCode as a string. Unlike rowsOf(), this keeps the list's order, so
    // tests can check the order too.
    codes += (codes.empty() ? "" : " ") + product["sapCode"].get<std::string>();
  }
  return codes;
}

std::string ToolTest::installed() const {
  // The inner query sorts first because group_concat by itself promises no order.
  return queryValue(file_,
                    "SELECT group_concat(SAPCode, ' ') FROM (SELECT SAPCode FROM "
                    "product_installation_info ORDER BY SAPCode)");
}

}  // namespace vekdb_test
