// Fixture rows for the tables that Sql.h has no helper for, and whole-table snapshots for
// checking exactly which rows an operation removed.
#pragma once

#include <algorithm>
#include <map>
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

// Every row of a table, sorted, so that two snapshots compare regardless of row order.
inline Rows sortedRows(const std::string& path, const std::string& table) {
  Rows rows = query(path, "SELECT * FROM " + table);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Every record table's sorted rows, by table name.
inline std::map<std::string, Rows> snapshot(const std::string& path) {
  std::map<std::string, Rows> tables;
  for (const char* table : kRecordTables) tables[table] = sortedRows(path, table);
  return tables;
}

}  // namespace vekdb_test
