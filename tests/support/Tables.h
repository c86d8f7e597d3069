// Fixture rows for the tables that Sql.h has no helper for, and the one snapshot of every record
// table's rows, for checking exactly which rows an operation removed or left.
#pragma once

#include <map>
#include <set>
#include <string>

#include "support/Sql.h"

namespace vekdb_test {

inline void addPackageMeta(const std::string& path, const std::string& sapCode,
                           const std::string& version, const std::string& family,
                           const std::string& packageName, const std::string& packageVersion,
                           const std::string& key, const std::string& value) {
  execSql(path, "INSERT INTO package_installation_meta_info VALUES (" + quoted(sapCode) + ", " +
                    quoted(version) + ", " + quoted(family) + ", " + quoted(packageName) + ", " +
                    quoted(packageVersion) + ", " + quoted(key) + ", " + quoted(value) + ")");
}

inline void addPackageReference(const std::string& path, const std::string& packageName,
                                const std::string& packageVersion, const std::string& sapCode,
                                const std::string& version, const std::string& family,
                                const std::string& type = "dependency") {
  execSql(path, "INSERT INTO Package_reference_info VALUES (" + quoted(packageName) + ", " +
                    quoted(packageVersion) + ", " + quoted(sapCode) + ", " + quoted(version) +
                    ", " + quoted(family) + ", " + quoted(type) + ")");
}

inline void addUserAction(const std::string& path, const std::string& sapCode,
                          const std::string& version, const std::string& family,
                          const std::string& action, const std::string& time) {
  execSql(path, "INSERT INTO user_action_info VALUES (" + quoted(sapCode) + ", " + quoted(version) +
                    ", " + quoted(family) + ", " + quoted(action) + ", " + quoted(time) + ")");
}

// The tables that hold installation records (vek_meta aside).
inline constexpr const char* kRecordTables[] = {
    "product_installation_info",
    "package_installation_info",
    "product_installation_meta_info",
    "package_installation_meta_info",
    "product_reference_info",
    "Package_reference_info",
    "user_action_info",
};

// Every record table's rows, sorted, by table name, so that two snapshots compare regardless of
// row order; NULL reads as "<null>". The file is read as another program would, without failing
// the test, since it may be damaged after a fault: a missing file gives no tables, a missing
// table is left out, and a table that cannot be read holds one row "<error: message>".
std::map<std::string, Rows> snapshot(const std::string& path);

// One table's rows (vek_meta too), read as the snapshot reads them; a table the file lacks gives
// the one row that says so.
Rows sortedRows(const std::string& path, const std::string& table);

// The same rows, each as one text "table|cell|cell...", so that rows can be looked up one by one.
std::set<std::string> allRows(const std::string& path);

}  // namespace vekdb_test
