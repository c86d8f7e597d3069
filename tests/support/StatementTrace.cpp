#include "support/StatementTrace.h"

#include <sqlite3.h>

#include <utility>

#include "support/ConnectionTestPeer.h"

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
  if (trace->hook_) trace->hook_(trace->statements_.back());
  return 0;
}

}  // namespace vekdb_test
