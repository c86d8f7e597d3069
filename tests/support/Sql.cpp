/*
 * Builds, changes and inspects SQLite database files for tests over connections separate from the
 * code under test. Most helpers open the file, run one SQL text and close again, so they hold no
 * lock between calls; PendingWrite instead keeps its transaction open until it is committed or
 * destroyed. SQL errors become non-fatal test failures, except in tryExecSql, which returns them.
 * The page helpers ask SQLite for the page size and then edit the file's bytes directly.
 */
#include "support/Sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/Schema.h"
#include "support/Files.h"

namespace vekdb_test {

namespace {

// Lives for one helper call and creates a missing file when something is written. The destructor
// closes even after a failed open, because SQLite usually hands out a handle then too. A locked
// database is retried for up to five seconds before a statement fails as busy.
struct Connection {
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
    sqlite3_busy_timeout(db, 5000);
  }
  ~Connection() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

// SQLite calls this once for each result row; a return value other than 0 would abort the query.
// NULL has no text, so it is stored as "<null>", which keeps it apart from an empty string.
int collect(void* argument, int columns, char** values, char**) {
  auto& rows = *static_cast<Rows*>(argument);
  rows.emplace_back();
  for (int i = 0; i < columns; ++i) rows.back().push_back(values[i] ? values[i] : "<null>");
  return 0;
}

}  // namespace

// Without the CREATE flag a missing file is a failure, not a new database. BEGIN IMMEDIATE takes
// the write lock before the given SQL runs, so other writers are kept out even if that SQL changes
// nothing. If the SQL fails after BEGIN, the transaction can still be open, and the destructor
// then ends it.
PendingWrite::PendingWrite(const std::string& path, const std::string& sql) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    return;
  }
  sqlite3_busy_timeout(db_, 5000);
  const std::string begun = "BEGIN IMMEDIATE; " + sql;
  char* error = nullptr;
  if (sqlite3_exec(db_, begun.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << "\n  in: " << begun;
  }
  sqlite3_free(error);
}

PendingWrite::~PendingWrite() {
  // Autocommit is 0 only while a transaction is open, so nothing is rolled back after a successful
  // commit.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    (void)sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db_);
}

// A commit can fail as busy while another connection is still reading; the transaction then stays
// open and may be committed again, or is rolled back on destruction.
void PendingWrite::commit() {
  char* error = nullptr;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "COMMIT failed: " << (error ? error : "?");
  }
  sqlite3_free(error);
}

// Makes an SQL text literal by doubling each single quote: it's becomes 'it''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// For statements that may be expected to fail: the SQLite result code goes to the caller and no
// test failure is added, unless the file itself cannot be opened.
int tryExecSql(const std::string& path, const std::string& sql) {
  Connection connection(path);
  return sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, nullptr);
}

void execSql(const std::string& path, const std::string& sql) {
  Connection connection(path);
  char* error = nullptr;
  if (sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << "\n  in: " << sql;
  }
  sqlite3_free(error);
}

// Rows collected before an error are still returned, along with the test failure.
Rows query(const std::string& path, const std::string& sql) {
  Connection connection(path);
  Rows rows;
  char* error = nullptr;
  if (sqlite3_exec(connection.db, sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
    ADD_FAILURE() << "query failed: " << (error ? error : "?") << "\n  in: " << sql;
  }
  sqlite3_free(error);
  return rows;
}

std::string queryValue(const std::string& path, const std::string& sql) {
  const Rows rows = query(path, sql);
  return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

std::string storedSchemaVersion(const std::string& path) {
  return queryValue(path, "SELECT Value FROM vek_meta WHERE Key = 'schema_version'");
}

namespace {

// If the query yields no number, stoll throws, so the callers never calculate with a made-up size.
std::size_t pageSize(const std::string& path) {
  return static_cast<std::size_t>(std::stoll(queryValue(path, "PRAGMA page_size")));
}

}  // namespace

// Writes products P0 to P(count - 1), each with two meta rows and one action, and records every
// product after P0 as used by P0. A count of 3 gives 3 products, 6 meta rows, 3 actions and 2
// references. One transaction around it all avoids a commit for every insert.
void writeNumberedProducts(const std::string& path, int count) {
  createCurrentDatabase(path);
  std::string sql = "BEGIN;";
  for (int i = 0; i < count; ++i) {
    const std::string code = quoted("P" + std::to_string(i));
    sql += "INSERT INTO product_installation_info VALUES (" + code + ", '1.0', '64Bit', 1);";
    sql += "INSERT INTO product_installation_meta_info VALUES (" + code +
           ", '1.0', '64Bit', 'InstallDir', '/no/such/dir'), (" + code +
           ", '1.0', '64Bit', 'Name', 'Product');";
    sql += "INSERT INTO user_action_info VALUES (" + code +
           ", '1.0', '64Bit', 'install', '2026-01-01T00:00:00Z');";
    if (i > 0) {
      sql += "INSERT INTO product_reference_info VALUES (" + code +
             ", '1.0', '64Bit', 'P0', '1.0', '64Bit', 'dependency');";
    }
  }
  execSql(path, sql + "COMMIT;");
}

// Pages count from 1: with 4096-byte pages, page 3 covers bytes 8192 to 12287. The file keeps its
// length. A failed ASSERT leaves only this function, so the calling test runs on with the file
// unchanged.
void overwritePage(const std::string& path, int64_t page, char byte) {
  const std::size_t size = pageSize(path);
  std::string bytes = readFile(path);
  const std::size_t at = static_cast<std::size_t>(page - 1) * size;
  ASSERT_LE(at + size, bytes.size()) << path << " has no page " << page;
  bytes.replace(at, size, size, byte);
  writeFile(path, bytes);
}

void keepFirstPages(const std::string& path, int64_t pages) {
  const std::size_t size = pageSize(path);
  std::string bytes = readFile(path);
  // Strictly less, so that the cut removes something: keeping 4 pages of 4096 bytes needs a file
  // longer than 16384 bytes.
  ASSERT_LT(static_cast<std::size_t>(pages) * size, bytes.size()) << path;
  bytes.resize(static_cast<std::size_t>(pages) * size);
  writeFile(path, bytes);
}

// Gives the lowest page of that type in the named table or index. 0 can stand for "not found"
// because page numbers start at 1; check for it before passing the result to overwritePage. The
// dbstat table exists only in SQLite builds that enable it.
int64_t pageOfTree(const std::string& path, const std::string& name, const std::string& pageType) {
  const std::string page =
      queryValue(path, "SELECT pageno FROM dbstat WHERE name = " + quoted(name) +
                           " AND pagetype = " + quoted(pageType) + " ORDER BY pageno LIMIT 1");
  return page == "<none>" ? 0 : std::stoll(page);
}

// The tables come from the library's own schema list, which has to include vek_meta, since the
// version rows are inserted there afterwards.
void createCurrentDatabase(const std::string& path) {
  std::string sql = "BEGIN;";
  for (const auto& table : VEKWrapper::schema::kTables)
    sql += std::string(table.createStatement) + ";";
  sql +=
      "INSERT INTO vek_meta VALUES ('schema_version', '2');"
      "INSERT INTO vek_meta VALUES ('schema_compatibility_version', '1');"
      "COMMIT;";
  execSql(path, sql);
}

// The old layout is spelled out here so that changes to kTables do not reach it. Its tables have
// no family column, so addProduct and the other add helpers, which supply one, do not fit them.
void createVersion1Database(const std::string& path, bool withMetaTable) {
  std::string sql =
      "BEGIN;"
      "CREATE TABLE product_installation_info (SAPCode varchar(36), ProductVersion varchar(36),"
      " Status INT, PRIMARY KEY (SAPCode, ProductVersion));"
      "CREATE TABLE package_installation_info (SAPCode varchar(36), ProductVersion varchar(36),"
      " PackageName varchar(36), PackageVersion varchar(36),"
      " PRIMARY KEY (SAPCode, ProductVersion, PackageName, PackageVersion));"
      "CREATE TABLE product_installation_meta_info (SAPCode varchar(36),"
      " ProductVersion varchar(36), Key TEXT, Value TEXT,"
      " PRIMARY KEY (SAPCode, ProductVersion, Key));"
      "CREATE TABLE package_installation_meta_info (SAPCode varchar(36),"
      " ProductVersion varchar(36), PackageName varchar(36), PackageVersion varchar(36),"
      " Key TEXT, Value TEXT,"
      " PRIMARY KEY (SAPCode, ProductVersion, PackageName, PackageVersion, Key));"
      "CREATE TABLE product_reference_info (SAPCode varchar(36), ProductVersion varchar(36),"
      " ReferencingSAPCode varchar(36), ReferencingProductVersion varchar(36), Type varchar,"
      " PRIMARY KEY (SAPCode, ProductVersion, ReferencingSAPCode, ReferencingProductVersion));"
      "CREATE TABLE Package_reference_info (PackageName varchar(36), PackageVersion varchar(36),"
      " SAPCode varchar(36), ProductVersion varchar(36), Type TEXT,"
      " PRIMARY KEY (PackageName, PackageVersion, SAPCode, ProductVersion));"
      "CREATE TABLE user_action_info (SAPCode varchar(36), ProductVersion varchar(36),"
      " Action TEXT, TimeOfAction TEXT,"
      " PRIMARY KEY (SAPCode, ProductVersion, Action, TimeOfAction));"
      "CREATE INDEX PackageInstallationInfo_index_all ON package_installation_info"
      " (SAPCode, ProductVersion, PackageName, PackageVersion);"
      "CREATE INDEX PackageInstallationMetaInfo_index_all ON package_installation_meta_info"
      " (SAPCode, ProductVersion, PackageName, PackageVersion, Key);"
      "CREATE INDEX ProductInstallationInfo_index_all ON product_installation_info"
      " (SAPCode, ProductVersion);"
      "CREATE INDEX ProductInstallationMetaInfo_index_all ON product_installation_meta_info"
      " (SAPCode, ProductVersion, Key);";
  if (withMetaTable) {
    sql +=
        "CREATE TABLE vek_meta (Key TEXT, Value TEXT, PRIMARY KEY (Key));"
        "INSERT INTO vek_meta VALUES ('schema_version', '1');"
        "INSERT INTO vek_meta VALUES ('schema_compatibility_version', '1');";
  }
  sql += "COMMIT;";
  execSql(path, sql);
}

// The status is inserted unquoted, as an SQL expression: 1 is stored as a number and NULL as a
// null, while a text must bring its own quotes.
void addProduct(const std::string& path, const std::string& sapCode, const std::string& version,
                const std::string& family, const std::string& status) {
  execSql(path, "INSERT INTO product_installation_info VALUES (" + quoted(sapCode) + ", " +
                    quoted(version) + ", " + quoted(family) + ", " + status + ")");
}

void addMeta(const std::string& path, const std::string& sapCode, const std::string& version,
             const std::string& family, const std::string& key, const std::string& value) {
  execSql(path, "INSERT INTO product_installation_meta_info VALUES (" + quoted(sapCode) + ", " +
                    quoted(version) + ", " + quoted(family) + ", " + quoted(key) + ", " +
                    quoted(value) + ")");
}

// The product being used comes first and the one that uses it second, matching the column order of
// the table; swapping them reverses the dependency.
void addReference(const std::string& path, const std::string& usedSapCode,
                  const std::string& usedVersion, const std::string& usedFamily,
                  const std::string& userSapCode, const std::string& userVersion,
                  const std::string& userFamily, const std::string& type) {
  execSql(path, "INSERT INTO product_reference_info VALUES (" + quoted(usedSapCode) + ", " +
                    quoted(usedVersion) + ", " + quoted(usedFamily) + ", " + quoted(userSapCode) +
                    ", " + quoted(userVersion) + ", " + quoted(userFamily) + ", " + quoted(type) +
                    ")");
}

// Values are matched to columns by position, so the product's three parts must stay ahead of the
// package's name and version.
void addPackage(const std::string& path, const std::string& sapCode, const std::string& version,
                const std::string& family, const std::string& packageName,
                const std::string& packageVersion) {
  execSql(path, "INSERT INTO package_installation_info VALUES (" + quoted(sapCode) + ", " +
                    quoted(version) + ", " + quoted(family) + ", " + quoted(packageName) + ", " +
                    quoted(packageVersion) + ")");
}

}  // namespace vekdb_test
