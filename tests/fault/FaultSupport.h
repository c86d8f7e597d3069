// Helpers of the fault tests: child processes that run sessions, fixtures of many products, and
// the checks made on a file after a fault.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "support/ChildProcess.h"
#include "support/Sql.h"
#include "support/Tables.h"
#include "vekdb.h"

namespace vekdb_test {

inline bool isDefinedResult(int32_t code) {
  static const std::set<int32_t> kCodes = {
      VEKDB_OK,        VEKDB_INVALID_ARGUMENT,  VEKDB_OUT_OF_MEMORY,
      VEKDB_IO_ERROR,  VEKDB_CORRUPT,           VEKDB_CONSTRAINT,
      VEKDB_NOT_FOUND, VEKDB_PERMISSION_DENIED, VEKDB_FAILED,
      VEKDB_BUSY,      VEKDB_NO_SESSION};
  return kCodes.count(code) != 0;
}

inline std::string integrityCheck(const std::string& path) {
  return queryValue(path, "PRAGMA integrity_check");
}

// A product `sapCode` 1.0 64Bit that uses `dependencies` products "<sapCode>-D<i>" 1.0 32Bit,
// each used by nothing else; every product has two meta values and two packages with their
// meta-information and package references. Written in one transaction.
inline void addProductTree(const std::string& path, const std::string& sapCode, int dependencies) {
  std::string sql = "BEGIN;";
  auto product = [&](const std::string& code, const std::string& family) {
    const std::string key = quoted(code) + ", '1.0', '" + family + "'";
    sql += "INSERT INTO product_installation_info VALUES (" + key + ", 1);";
    sql += "INSERT INTO product_installation_meta_info VALUES (" + key + ", 'Name', " +
           quoted(code + " name") + ");";
    sql += "INSERT INTO product_installation_meta_info VALUES (" + key + ", 'InstallLang', 'en');";
    for (const char* package : {"core", "extra"}) {
      sql +=
          "INSERT INTO package_installation_info VALUES (" + key + ", '" + package + "', '1.0');";
      sql += "INSERT INTO package_installation_meta_info VALUES (" + key + ", '" + package +
             "', '1.0', 'Size', '1');";
      sql += "INSERT INTO Package_reference_info VALUES ('" + std::string(package) + "', '1.0', " +
             key + ", 'dependency');";
    }
  };
  product(sapCode, "64Bit");
  for (int i = 0; i < dependencies; ++i) {
    const std::string dependency = sapCode + "-D" + std::to_string(i);
    product(dependency, "32Bit");
    sql += "INSERT INTO product_reference_info VALUES (" + quoted(dependency) +
           ", '1.0', '32Bit', " + quoted(sapCode) + ", '1.0', '64Bit', 'dependency');";
  }
  sql += "COMMIT;";
  execSql(path, sql);
}

}  // namespace vekdb_test
