// Opening files of the older layout, of unknown versions, and files that are no database.
// Whatever fails must leave the file exactly as it was: it is the machine-wide record of what is
// installed, and other programs go on reading it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/ResultCodes.h"
#include "records/VEKDBCommunicator.h"
#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::mapEngineResult;
using VEKWrapper::VEKSqlite;

// Records of the older layout, with a quote, a NULL status, a NULL value and non-ASCII text.
constexpr const char* kVersion1Rows =
    "INSERT INTO product_installation_info VALUES ('O''Brien', '1.0', 1);"
    "INSERT INTO product_installation_info VALUES ('ABCD', '2.0', NULL);"
    "INSERT INTO product_installation_info VALUES ('\xc3\x9cn\xc3\xaf', '3.0', 2);"
    "INSERT INTO product_installation_meta_info VALUES"
    " ('O''Brien', '1.0', 'InstallDir', 'C:\\it''s here');"
    "INSERT INTO product_installation_meta_info VALUES"
    " ('ABCD', '2.0', 'Name', '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e');"
    "INSERT INTO product_installation_meta_info VALUES ('ABCD', '2.0', 'Empty', NULL);"
    "INSERT INTO package_installation_info VALUES ('ABCD', '2.0', 'core', '1.1');"
    "INSERT INTO package_installation_meta_info VALUES ('ABCD', '2.0', 'core', '1.1', 'Size', 12);"
    "INSERT INTO product_reference_info VALUES ('ABCD', '2.0', 'O''Brien', '1.0', 'dependency');"
    "INSERT INTO Package_reference_info VALUES ('core', '1.1', 'O''Brien', '1.0', NULL);"
    "INSERT INTO user_action_info VALUES ('ABCD', '2.0', 'install', '2020-01-01 10:00');";

// The columns that both layouts share, by table.
const std::map<std::string, std::vector<std::string>> kCopiedColumns = {
    {"product_installation_info", {"SAPCode", "ProductVersion", "Status"}},
    {"product_installation_meta_info", {"SAPCode", "ProductVersion", "Key", "Value"}},
    {"package_installation_info", {"SAPCode", "ProductVersion", "PackageName", "PackageVersion"}},
    {"package_installation_meta_info",
     {"SAPCode", "ProductVersion", "PackageName", "PackageVersion", "Key", "Value"}},
    {"product_reference_info",
     {"SAPCode", "ProductVersion", "ReferencingSAPCode", "ReferencingProductVersion", "Type"}},
    {"Package_reference_info",
     {"PackageName", "PackageVersion", "SAPCode", "ProductVersion", "Type"}},
    {"user_action_info", {"SAPCode", "ProductVersion", "Action", "TimeOfAction"}},
};

const char* const kVersion1Indexes[] = {
    "PackageInstallationInfo_index_all",
    "PackageInstallationMetaInfo_index_all",
    "ProductInstallationInfo_index_all",
    "ProductInstallationMetaInfo_index_all",
};

// The shared columns of every table, each value with its type (quote() tells 1 from '1' and
// NULL from 'NULL').
std::map<std::string, Rows> copiedValues(const std::string& path) {
  std::map<std::string, Rows> values;
  for (const auto& [table, columns] : kCopiedColumns) {
    std::string list;
    for (const auto& column : columns)
      list += (list.empty() ? "quote(" : ", quote(") + column + ")";
    values[table] = query(path, "SELECT " + list + " FROM " + table + " ORDER BY 1, 2, 3");
  }
  return values;
}

Rows versionRows(const std::string& path) {
  return query(path, "SELECT Key, Value FROM vek_meta ORDER BY Key");
}

const Rows kCurrentVersionRows = {{"schema_compatibility_version", "1"}, {"schema_version", "2"}};

Rows columnsOf(const std::string& path, const std::string& table) {
  return query(path, "SELECT name, type, pk FROM pragma_table_info(" + quoted(table) + ")");
}

std::string leftovers(const std::string& path) {
  return queryValue(path,
                    "SELECT count(*) FROM sqlite_master WHERE name LIKE '%_index_all' OR name LIKE "
                    "'%_new'");
}

int32_t legacyAlterTable(VEKSqlite& connection) {
  int32_t value = -1;
  EXPECT_TRUE(connection.executeQuery("PRAGMA legacy_alter_table", VEKWrapper::countRow, &value));
  return value;
}

class MigrationTest : public ::testing::Test {
 protected:
  std::string version1File(bool withMetaTable) {
    const std::string path = folder_.file("v1.db");
    createVersion1Database(path, withMetaTable);
    execSql(path, kVersion1Rows);
    return path;
  }

  TestFolder folder_;
};

void expectUpgraded(const std::string& path, const std::map<std::string, Rows>& copiedBefore) {
  EXPECT_EQ(copiedValues(path), copiedBefore);
  EXPECT_EQ(versionRows(path), kCurrentVersionRows);
  EXPECT_EQ(leftovers(path), "0");

  const std::string current = path + ".current";
  createCurrentDatabase(current);
  for (const auto& [table, columns] : kCopiedColumns) {
    EXPECT_EQ(columnsOf(path, table), columnsOf(current, table)) << table;
    EXPECT_EQ(
        queryValue(path, "SELECT count(*) FROM " + table + " WHERE ProcessorFamily IS NOT '64Bit'"),
        "0")
        << table;
  }
  EXPECT_EQ(queryValue(path,
                       "SELECT count(*) FROM product_reference_info"
                       " WHERE ReferencingProcessorFamily IS NOT '64Bit'"),
            "0");
  EXPECT_EQ(queryValue(path, "PRAGMA integrity_check"), "ok");
}

TEST_F(MigrationTest, Version1FileIsUpgradedInPlaceKeepingEveryValue) {
  const std::string path = version1File(true);
  const auto before = copiedValues(path);

  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  EXPECT_FALSE(connection.createdFile());
  EXPECT_EQ(connection.upgradedFromVersion(), std::optional<int32_t>(1));
  EXPECT_TRUE(connection.closeDB());
  ASSERT_TRUE(fileExists(path));
  expectUpgraded(path, before);

  // The upgraded file reads as current: a second open writes nothing.
  const uint64_t upgraded = fileHash(path);
  VEKSqlite again;
  ASSERT_TRUE(again.initWithDBPath(path.c_str(), true));
  EXPECT_EQ(again.upgradedFromVersion(), std::nullopt);
  EXPECT_TRUE(again.closeDB());
  EXPECT_EQ(fileHash(path), upgraded);
}

TEST_F(MigrationTest, FileWithoutVekMetaIsUpgradedAndReceivesItVerbatim) {
  const std::string path = version1File(false);
  const auto before = copiedValues(path);

  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  EXPECT_EQ(connection.upgradedFromVersion(), std::optional<int32_t>(0));
  EXPECT_TRUE(connection.closeDB());
  expectUpgraded(path, before);
  EXPECT_EQ(queryValue(path, "SELECT sql FROM sqlite_master WHERE name = 'vek_meta'"),
            "CREATE TABLE vek_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) )");
}

// Another program's view over upgraded tables, and its trigger on a table of its own whose body
// writes into one: each upgraded table is dropped before its copy takes the name, and a rename
// that checked views and triggers against the schema of that moment would fail for ever.
TEST_F(MigrationTest, ViewsAndTriggersOfAnotherProgramDoNotStopTheUpgrade) {
  for (const bool withMetaTable : {true, false}) {
    SCOPED_TRACE(withMetaTable ? "with vek_meta" : "without vek_meta");
    TestFolder folder;
    const std::string path = folder.file("v1.db");
    createVersion1Database(path, withMetaTable);
    execSql(path, kVersion1Rows);
    execSql(path,
            "CREATE VIEW installed_names AS SELECT p.SAPCode, p.ProductVersion, m.Value"
            " FROM product_installation_info p JOIN product_installation_meta_info m"
            " ON m.SAPCode = p.SAPCode AND m.ProductVersion = p.ProductVersion"
            " WHERE m.Key = 'Name';"
            "CREATE TABLE audit_log (SAPCode TEXT, Action TEXT);"
            "CREATE TRIGGER audit_to_actions AFTER INSERT ON audit_log BEGIN"
            " INSERT INTO user_action_info (SAPCode, ProductVersion, Action, TimeOfAction)"
            " VALUES (new.SAPCode, '0', new.Action, 'now'); END;");
    const Rows viewBefore = query(path, "SELECT * FROM installed_names ORDER BY 1");
    ASSERT_EQ(viewBefore.size(), 1u);
    const auto before = copiedValues(path);

    VEKSqlite connection;
    ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true)) << connection.lastResult();
    // The older rename semantics held for the step only.
    EXPECT_EQ(legacyAlterTable(connection), 0);
    EXPECT_TRUE(connection.closeDB());
    expectUpgraded(path, before);
    EXPECT_EQ(query(path, "SELECT * FROM installed_names ORDER BY 1"), viewBefore);

    // The trigger survives and writes into the upgraded table.
    execSql(path, "INSERT INTO audit_log VALUES ('ABCD', 'audited')");
    EXPECT_EQ(queryValue(path,
                         "SELECT ProcessorFamily IS NULL FROM user_action_info"
                         " WHERE Action = 'audited'"),
              "1");
  }
}

class MigrationSessionTest : public CommonFilesTest {};

TEST_F(MigrationSessionTest, Version1FileOpenedReadOnlyIsRefusedAndUnchanged) {
  for (const bool withMetaTable : {true, false}) {
    SCOPED_TRACE(withMetaTable ? "with vek_meta" : "without vek_meta");
    const std::string path = prepareDatabaseFolder();
    std::filesystem::remove(path);
    createVersion1Database(path, withMetaTable);
    execSql(path, kVersion1Rows);
    const uint64_t before = fileHash(path);
    {
      VEKWrapper::VEKDBCommunicator communicator;
      EXPECT_EQ(communicator.initDatabase(0), VEKDB_PERMISSION_DENIED);
    }
    EXPECT_EQ(fileHash(path), before);
  }
  EXPECT_EQ(leftovers(databasePath()), "4");
}

// A step that fails half way is rolled back whole. Without vek_meta that includes the table
// itself, so that no file ever claims the current version over tables of the older layout.
TEST_F(MigrationTest, StepFailingAtAMissingIndexLeavesTheFileExactlyAsItWas) {
  for (const bool withMetaTable : {true, false}) {
    for (const char* missing : kVersion1Indexes) {
      SCOPED_TRACE(std::string(missing) + (withMetaTable ? " with vek_meta" : " without vek_meta"));
      TestFolder folder;
      const std::string path = folder.file("v1.db");
      createVersion1Database(path, withMetaTable);
      execSql(path, kVersion1Rows);
      execSql(path, std::string("DROP INDEX ") + missing);
      const uint64_t before = fileHash(path);

      for (int attempt = 0; attempt < 2; ++attempt) {
        VEKSqlite connection;
        EXPECT_FALSE(connection.initWithDBPath(path.c_str(), true));
        EXPECT_EQ(connection.lastResult(), SQLITE_ERROR);
        EXPECT_EQ(mapEngineResult(connection.lastResult()), VEKDB_FAILED);
        EXPECT_EQ(legacyAlterTable(connection), 0);
        EXPECT_TRUE(connection.closeDB());
        EXPECT_EQ(fileHash(path), before) << "attempt " << attempt;
        EXPECT_FALSE(fileExists(path + "-journal"));
      }
      EXPECT_EQ(queryValue(path, "SELECT count(*) FROM sqlite_master WHERE name = 'vek_meta'"),
                withMetaTable ? "1" : "0");
      EXPECT_EQ(queryValue(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%_new'"),
                "0");
    }
  }
}

// The commit of a step needs the exclusive lock; a reader elsewhere holds it off until the
// retries give up. The open must fail, not report an upgrade that is rolled back at close.
TEST_F(MigrationTest, StepWhoseCommitIsBlockedFailsAndLeavesTheFileAsItWas) {
  const std::string path = version1File(true);
  const auto values = copiedValues(path);
  const uint64_t before = fileHash(path);
  {
    LockHolder reader(path, -1, "BEGIN");
    ASSERT_TRUE(reader.holding());
    VEKSqlite connection;
    EXPECT_FALSE(connection.initWithDBPath(path.c_str(), true));
    EXPECT_EQ(mapEngineResult(connection.lastResult()), VEKDB_BUSY);
    EXPECT_TRUE(connection.closeDB());
  }
  EXPECT_EQ(fileHash(path), before);

  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  EXPECT_TRUE(connection.closeDB());
  expectUpgraded(path, values);
}

// A newer file is used unchanged only when its compatibility version is a number that this
// version reaches; a missing, empty or non-numeric one promises nothing.
TEST_F(MigrationTest, StoredVersionsOutsideTheKnownRangeAreUsedOnlyWhenCompatible) {
  const struct {
    const char* schemaVersion;
    const char* compatibilityVersion;  // null: no schema_compatibility_version row
    bool usable;
  } cases[] = {
      {"3", "1", true},      {"3", "2", true},   {"57", "0", true},   {"3", " +1", true},
      {"3", "2beta", true},  {"3", "3", false},  {"9", "12", false},  {"-1", "1", false},
      {"3", nullptr, false}, {"3", "", false},   {"3", "abc", false}, {"3", " ", false},
      {"4", "-", false},     {"3", "v1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.schemaVersion) + "/" +
                 (c.compatibilityVersion != nullptr ? c.compatibilityVersion : "no row"));
    TestFolder folder;
    const std::string path = folder.file("other.db");
    createCurrentDatabase(path);
    addProduct(path, "ABCD", "1.0", "64Bit");
    execSql(path, std::string("UPDATE vek_meta SET Value = ") + quoted(c.schemaVersion) +
                      " WHERE Key = 'schema_version';" +
                      (c.compatibilityVersion == nullptr
                           ? std::string("DELETE FROM vek_meta")
                           : "UPDATE vek_meta SET Value = " + quoted(c.compatibilityVersion)) +
                      " WHERE Key = 'schema_compatibility_version'");
    const uint64_t before = fileHash(path);

    for (const bool writable : {false, true}) {
      VEKSqlite connection;
      EXPECT_EQ(connection.initWithDBPath(path.c_str(), writable), c.usable);
      if (!c.usable) {
        EXPECT_EQ(connection.lastResult(), SQLITE_ERROR);
        EXPECT_EQ(mapEngineResult(connection.lastResult()), VEKDB_FAILED);
      }
      EXPECT_TRUE(connection.closeDB());
      EXPECT_EQ(fileHash(path), before) << "writable " << writable;
    }
  }
}

// The stored version is read as a leading decimal; text without one counts as version 0, which
// upgrades tables of the older layout and fails, untouched, on tables of the current one.
TEST_F(MigrationTest, VersionTextsAreReadAsLeadingDecimals) {
  const struct {
    bool version1Layout;
    const char* schemaVersion;  // null: no schema_version row
    bool opens;
  } cases[] = {
      {true, "abc", true},     {true, nullptr, true}, {true, "1.9", true}, {true, "", true},
      {false, " 2", true},     {false, "2abc", true}, {false, "+2", true}, {false, "abc", false},
      {false, nullptr, false}, {false, "02", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version1Layout ? "v1 " : "current ") +
                 (c.schemaVersion ? "'" + std::string(c.schemaVersion) + "'" : "no row"));
    TestFolder folder;
    const std::string path = folder.file("version.db");
    if (c.version1Layout) {
      createVersion1Database(path, true);
      execSql(path, kVersion1Rows);
    } else {
      createCurrentDatabase(path);
      addProduct(path, "ABCD", "1.0", "64Bit");
    }
    execSql(path, c.schemaVersion == nullptr
                      ? std::string("DELETE FROM vek_meta WHERE Key = 'schema_version'")
                      : "UPDATE vek_meta SET Value = " + quoted(c.schemaVersion) +
                            " WHERE Key = 'schema_version'");
    const auto values = copiedValues(path);
    const uint64_t before = fileHash(path);

    VEKSqlite connection;
    EXPECT_EQ(connection.initWithDBPath(path.c_str(), true), c.opens);
    EXPECT_TRUE(connection.closeDB());
    if (c.version1Layout) {
      expectUpgraded(path, values);
    } else {
      EXPECT_EQ(fileHash(path), before);
    }
  }
}

TEST_F(MigrationTest, FileThatIsNoDatabaseFailsWithAnIoErrorAndIsUntouched) {
  const std::string path = folder_.file("text.db");
  std::string text;
  while (text.size() < 4096) text += "this is a list of installed things, not a database\n";
  writeFile(path, text);

  for (const bool writable : {false, true}) {
    VEKSqlite connection;
    EXPECT_FALSE(connection.initWithDBPath(path.c_str(), writable));
    EXPECT_EQ(connection.lastResult(), SQLITE_NOTADB);
    EXPECT_EQ(mapEngineResult(connection.lastResult()), VEKDB_IO_ERROR);
    EXPECT_FALSE(connection.createdFile());
    EXPECT_TRUE(connection.closeDB());
    EXPECT_EQ(readFile(path), text) << "writable " << writable;
  }
}

}  // namespace
}  // namespace vekdb_test
