/*
 * SQLite's trace hook hands statement texts to the vector that activeRecording points at, and
 * runStatements replays such a list until one fails. The constructor sets that shared pointer and
 * the destructor clears it. Both the hook for new connections and the trace callback test it, so a
 * connection opened while it is null gets no trace.
 */
#include "StatementRecorder.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace vekdb_bench {

namespace {

std::vector<std::string>* activeRecording = nullptr;

int recordStatement(unsigned type, void*, void*, void* text) {
  // A connection can outlive the recorder and still carry this callback, which must then do
  // nothing.
  if (activeRecording == nullptr || type != SQLITE_TRACE_STMT) return 0;
  const auto* sql = static_cast<const char*>(text);
  // Trigger programs are traced as "-- ..." comments; they are part of the statement that fired
  // them, not statements of their own.
  if (std::strncmp(sql, "--", 2) != 0) activeRecording->push_back(sql);
  return 0;
}

int traceNewConnection(sqlite3* db, char**, const void*) {
  if (activeRecording != nullptr) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
  }
  return SQLITE_OK;
}

void installAutoTrace() {
  static const bool installed = [] {
    // Registered once per process; SQLite declares the parameter as a function without arguments,
    // hence the cast.
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceNewConnection)) == SQLITE_OK;
  }();
  if (!installed) std::abort();
}

int countRows(void* argument, int, char**, char**) {
  ++*static_cast<long*>(argument);
  return 0;
}

}  // namespace

StatementRecorder::StatementRecorder() {
  installAutoTrace();
  activeRecording = &statements_;
}

StatementRecorder::~StatementRecorder() { activeRecording = nullptr; }

void StatementRecorder::attach(sqlite3* db) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, recordStatement, nullptr);
}

std::vector<std::string> StatementRecorder::take() {
  std::vector<std::string> taken;
  // The swap empties the member in place, so activeRecording stays valid and recording continues.
  taken.swap(statements_);
  return taken;
}

bool runStatements(sqlite3* db, const std::vector<std::string>& statements, std::string& error) {
  long rows = 0;
  for (const auto& sql : statements) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), countRows, &rows, &message) != SQLITE_OK) {
      error = (message != nullptr ? message : sqlite3_errmsg(db)) + std::string(" in: ") + sql;
      sqlite3_free(message);
      return false;
    }
  }
  return true;
}

}  // namespace vekdb_bench
