// Records the SQL texts the library hands to the engine, so that a baseline can run exactly the
// same statements on a bare connection.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace vekdb_bench {

// While an instance lives, every statement run on a connection opened meanwhile (or attached
// with attach()) is recorded. Connections opened before it, or after it ends, are not traced at
// all, so timed runs pay nothing for it. One instance at a time.
class StatementRecorder {
 public:
  StatementRecorder();
  ~StatementRecorder();
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  void attach(sqlite3* db);

  // The statements recorded since the last take(), in the order they ran.
  std::vector<std::string> take();

 private:
  std::vector<std::string> statements_;
};

// Runs each statement with sqlite3_exec and a callback that only counts rows; false, with a
// message in `error`, at the first failure.
bool runStatements(sqlite3* db, const std::vector<std::string>& statements, std::string& error);

}  // namespace vekdb_bench
