// Direct access to database files, bypassing the library: fixtures are built and results
// checked with plain SQL, as another writer of the machine-wide file would do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace vekdb_test {

using Rows = std::vector<std::vector<std::string>>;

// Runs the statements on the file (creating it when missing); fails the test on an error.
void execSql(const std::string& path, const std::string& sql);

// Like execSql, but gives the engine's result code instead of failing the test.
int tryExecSql(const std::string& path, const std::string& sql);

// All rows of a query, NULL as "<null>".
Rows query(const std::string& path, const std::string& sql);

// The first column of the first row, or "<none>" without rows.
std::string queryValue(const std::string& path, const std::string& sql);

// The layout version the file records in vek_meta, as stored; "<none>" when it records none.
std::string storedSchemaVersion(const std::string& path);

// A database of the current layout, holding only the schema and its version rows.
void createCurrentDatabase(const std::string& path);

// A database of the older layout (version 1): tables without the family columns, the four
// indexes, and vek_meta recording "1" unless `withMetaTable` is false.
void createVersion1Database(const std::string& path, bool withMetaTable = true);

// Inserts an installed product, and optionally a meta-information value.
void addProduct(const std::string& path, const std::string& sapCode, const std::string& version,
                const std::string& family, const std::string& status = "1");
void addMeta(const std::string& path, const std::string& sapCode, const std::string& version,
             const std::string& family, const std::string& key, const std::string& value);
// `user` references (uses) `used`.
void addReference(const std::string& path, const std::string& usedSapCode,
                  const std::string& usedVersion, const std::string& usedFamily,
                  const std::string& userSapCode, const std::string& userVersion,
                  const std::string& userFamily, const std::string& type = "dependency");
void addPackage(const std::string& path, const std::string& sapCode, const std::string& version,
                const std::string& family, const std::string& packageName,
                const std::string& packageVersion);

// A current database holding P0 ... P{count-1} 1.0 64Bit, each with a Name, an InstallDir that does
// not exist and an install action; every one but P0 uses P0.
void writeNumberedProducts(const std::string& path, int count);

// Damage as a failing disk or an interrupted copy leaves it: one page of the file (counted from 1,
// as the engine counts them) overwritten with `byte`, or the file cut after its first `pages`.
void overwritePage(const std::string& path, int64_t page, char byte);
void keepFirstPages(const std::string& path, int64_t pages);
// The page the engine's page statistics give first for the b-tree `name` of type `pageType`
// ("internal", "leaf"), or 0 when there is none.
int64_t pageOfTree(const std::string& path, const std::string& name, const std::string& pageType);

// Another program's write to the file, begun and held open, its lock with it, until commit():
// for a test that has a program meet the lock, and the write land while the program waits.
class PendingWrite {
 public:
  // Runs "BEGIN IMMEDIATE" and `sql`; fails the test when either fails.
  PendingWrite(const std::string& path, const std::string& sql);
  ~PendingWrite();  // rolls back what was not committed
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

  // Commits, waiting out a reader's lock; fails the test when the commit fails.
  void commit();

 private:
  sqlite3* db_ = nullptr;
};

// 'text' with quotes doubled, for building fixture SQL.
std::string quoted(const std::string& text);

}  // namespace vekdb_test
