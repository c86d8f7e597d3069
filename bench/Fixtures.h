// Connections used by the benchmarks: a library session opened through the C exports, and a
// bare engine connection to the same file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "vekdb.h"

namespace vekdb_bench {

// A session on the database under `commonFiles`, which the library is pointed at through the
// environment, as a caller on the machine would find it.
class Session {
 public:
  Session(const std::filesystem::path& commonFiles, int32_t writable);
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return handle_ != nullptr; }
  int32_t openResult() const { return openResult_; }
  const char* handle() const { return handle_; }
  void close();

 private:
  const char* handle_ = nullptr;
  int32_t openResult_ = VEKDB_FAILED;
};

// The engine on its own, opened as the library opens it: the same flags and busy timeout.
class BareConnection {
 public:
  BareConnection(const std::string& path, bool writable);
  ~BareConnection() { sqlite3_close(db_); }
  BareConnection(const BareConnection&) = delete;
  BareConnection& operator=(const BareConnection&) = delete;

  bool ok() const { return ok_; }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
};

// The statement prepared once; finalized at destruction.
class PreparedStatement {
 public:
  PreparedStatement(sqlite3* db, const char* sql);
  ~PreparedStatement() { sqlite3_finalize(statement_); }
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// A row callback for sqlite3_exec that only counts the rows into the long it is given.
int countRow(void* rows, int, char**, char**);

// Whether anything exists at the path: the least a baseline does to check an install directory.
bool pathExists(const std::string& path);

// A new empty folder in the temporary folder, its name the prefix and a unique suffix; empty,
// with the reason printed, when none could be made.
std::string makeTemporaryFolder(const char* prefix);

}  // namespace vekdb_bench
