/*
 * Gives a fuzz process a database path of its own and can fill it with a small, known set of
 * products. The first use of databasePath() makes the folders and sets the environment variable,
 * and the other functions that touch files take their path from it. createSmallDatabase() works in
 * three stages: SQLite fixes the page size, a writable library session lays out the schema, and
 * SQLite inserts the rows. A failed folder setup aborts the process, while a failed database build
 * returns false.
 */
#include "FuzzSupport.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "vekdb.h"

namespace vekdb_fuzz {

void fail(const char* what) {
  std::fprintf(stderr, "vekdb fuzz check failed: %s\n", what);
  std::abort();
}

bool isDefinedResult(int32_t code) {
  // The defined codes have gaps, so a range check would not do: 8 and 10 pass, 9 does not.
  switch (code) {
    case VEKDB_OK:
    case VEKDB_INVALID_ARGUMENT:
    case VEKDB_OUT_OF_MEMORY:
    case VEKDB_IO_ERROR:
    case VEKDB_CORRUPT:
    case VEKDB_CONSTRAINT:
    case VEKDB_NOT_FOUND:
    case VEKDB_PERMISSION_DENIED:
    case VEKDB_FAILED:
    case VEKDB_BUSY:
    case VEKDB_NO_SESSION:
      return true;
    default:
      return false;
  }
}

const std::string& databasePath() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    std::string base =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vekdb-fuzz-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters in place, so base holds the real
    // folder from here on.
    if (mkdtemp(base.data()) == nullptr) fail("cannot make the temporary folder");
    setenv("CommonProgramFiles(x86)", base.c_str(), 1);
    const std::string folder = base + "/Zarbo/vorn";
    if (system(("mkdir -p '" + folder + "'").c_str()) != 0) fail("cannot make the folder");
    return folder + "/qzvek.db";
  }();
  return path;
}

void removeDatabaseFiles() {
  const std::string& path = databasePath();
  // SQLite can replay a journal or write-ahead log found beside a new file of the same name, so
  // they go too. A missing file is no error, as the result of unlink is ignored.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

bool createSmallDatabase(int pageSize) {
  const std::string& path = databasePath();
  removeDatabaseFiles();
  sqlite3* db = nullptr;
  // The page size is fixed before the library lays out the schema in the still empty file.
  bool ok =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
          SQLITE_OK &&
      sqlite3_exec(db, ("PRAGMA page_size = " + std::to_string(pageSize) + "; VACUUM;").c_str(),
                   nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "CREATE TABLE seed_placeholder (x); DROP TABLE seed_placeholder;", nullptr,
                   nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  if (!ok) return false;

  // The library creates the schema and its version rows in the existing file and keeps it.
  const char* session = nullptr;
  if (vekDbCreateSession(&session, 1) != VEKDB_OK) return false;
  (void)vekDbCloseSession(session);

  // SHRD 1.0 has two reference rows, one naming APRO and one BPRO. CASE carries the family 64bit,
  // which differs from 64Bit in the case of one letter.
  static const char* const kRows =
      "INSERT INTO product_installation_info VALUES"
      " ('APRO', '1.0', '64Bit', 1), ('APRO', '0.9', '64Bit', 1), ('LIBC', '2.0', '32Bit', 3),"
      " ('SHRD', '1.0', '64Bit', 1), ('BPRO', '3.1', '32Bit', NULL),"
      " ('O''Q', '1;--', '64Bit', -2), ('CASE', '1.0', '64bit', 1);"
      "INSERT INTO product_installation_meta_info VALUES"
      " ('APRO', '1.0', '64Bit', 'Name', 'Alpha'), ('APRO', '1.0', '64Bit', 'InstallDir', '/'),"
      " ('APRO', '1.0', '64Bit', 'BaseVersion', '0.9'),"
      " ('LIBC', '2.0', '32Bit', 'LatestInstalledVersion', '2.0'),"
      " ('BPRO', '3.1', '32Bit', 'InstallDir', '/nonexistent/bpro'),"
      " ('O''Q', '1;--', '64Bit', 'Name', 'x''); DROP TABLE vek_meta; --');"
      "INSERT INTO product_reference_info VALUES"
      " ('LIBC', '1.0', '32Bit', 'APRO', '1.0', '64Bit', 'dependency'),"
      " ('SHRD', '1.0', '64Bit', 'APRO', '1.0', '64Bit', 'dependency'),"
      " ('SHRD', '1.0', '64Bit', 'BPRO', '3.1', '32Bit', 'dependency');"
      "INSERT INTO package_installation_info VALUES"
      " ('APRO', '1.0', '64Bit', 'core', '1.0'), ('LIBC', '2.0', '32Bit', 'runtime', '2.0');"
      "INSERT INTO package_installation_meta_info VALUES"
      " ('APRO', '1.0', '64Bit', 'core', '1.0', 'Size', '12');"
      "INSERT INTO Package_reference_info VALUES"
      " ('core', '1.0', 'APRO', '1.0', '64Bit', 'dependency');"
      "INSERT INTO user_action_info VALUES ('APRO', '1.0', '64Bit', 'install', '2020-01-01');";
  // Without SQLITE_OPEN_CREATE a missing file fails here instead of becoming an empty database.
  ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
       sqlite3_exec(db, kRows, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace vekdb_fuzz
