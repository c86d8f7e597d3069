// The statements the engine starts on one connection while the trace lives, each attempt of a
// retried statement as one, in the text it was given (a trigger's program shows as the engine's
// "-- TRIGGER name" line). For tests that pin the order of statements, count attempts, or act
// at a given statement.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace VEKWrapper {
class VEKSqlite;
class VEKDBCommunicator;
}  // namespace VEKWrapper

namespace vekdb_test {

class StatementTrace {
 public:
  using Hook = std::function<void(const std::string& statement)>;

  explicit StatementTrace(sqlite3* db, Hook hook = nullptr);
  explicit StatementTrace(const VEKWrapper::VEKSqlite& connection, Hook hook = nullptr);
  explicit StatementTrace(VEKWrapper::VEKDBCommunicator& communicator, Hook hook = nullptr);
  ~StatementTrace();  // stops tracing
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;

  const std::vector<std::string>& statements() const { return statements_; }
  std::size_t count() const { return statements_.size(); }
  void clear() { statements_.clear(); }

 private:
  static int onStatement(unsigned type, void* self, void* statement, void* text);

  sqlite3* db_;
  Hook hook_;
  std::vector<std::string> statements_;
};

// The statements `read` starts on a read-only connection to a file of `count` numbered products
// written at `path` (writeNumberedProducts): for tests that what a read asks of the engine does not
// grow with the file.
std::vector<std::string> statementsOfRead(
    const std::string& path, int count,
    const std::function<void(VEKWrapper::VEKDBCommunicator&)>& read);

}  // namespace vekdb_test
