/*
 * Records the text of the statements SQLite starts on one connection, through a trace callback
 * whose context is the object itself. The constructors that take a library object fetch its engine
 * handle from the test peer and delegate, so the callback is registered in one place. The
 * connection must outlive the trace, whose destructor still uses the handle.
 */
#include "support/StatementTrace.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>

#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Sql.h"

namespace vekdb_test {

StatementTrace::StatementTrace(sqlite3* db, Hook hook) : db_(db), hook_(std::move(hook)) {
  sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::onStatement, this);
}

StatementTrace::StatementTrace(const VEKWrapper::VEKSqlite& connection, Hook hook)
    : StatementTrace(VEKWrapper::ConnectionTestPeer::engineHandle(connection), std::move(hook)) {}

StatementTrace::StatementTrace(VEKWrapper::VEKDBCommunicator& communicator, Hook hook)
    : StatementTrace(VEKWrapper::ConnectionTestPeer::engineHandle(communicator), std::move(hook)) {}

StatementTrace::~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }

int StatementTrace::onStatement(unsigned, void* self, void*, void* text) {
  auto* trace = static_cast<StatementTrace*>(self);
  trace->statements_.emplace_back(static_cast<const char*>(text));
  // Runs after the text is stored, so a hook that counts statements includes the current one.
  if (trace->hook_) trace->hook_(trace->statements_.back());
  return 0;
}

std::vector<std::string> statementsOfRead(
    const std::string& path, int count,
    const std::function<void(VEKWrapper::VEKDBCommunicator&)>& read) {
  writeNumberedProducts(path, count);
  VEKWrapper::VEKDBCommunicator communicator;
  EXPECT_EQ(communicator.initDatabaseAt(path, 0), VEKDB_OK);
  // Starts after the file is opened, so the statements of opening it are not counted.
  const StatementTrace trace(communicator);
  read(communicator);
  return trace.statements();
}

}  // namespace vekdb_test
