// The select and delete statements built from ColumnConditions, run as their column-map
// counterparts run theirs.
#include "storage/StatementText.h"
#include "storage/VEKSqlite.h"

namespace VEKWrapper {

// The text is built in a member string shared by the three methods here, so repeated queries can
// reuse its storage. The append functions add to the end, hence the clear first. The row handler
// must not call one of these methods on the same connection: that would rewrite the text still
// being run.
bool VEKSqlite::selectWithConditions(const ColumnConditions& conditions, const char* table,
                                     const char* const* columns, std::size_t columnCount,
                                     RowHandler rowHandler, void* handlerArgument) {
  if (table == nullptr) return false;
  statementText_.clear();
  appendSelectStatement(statementText_, conditions, table, columns, columnCount);
  return executeQuery(statementText_.c_str(), rowHandler, handlerArgument);
}

bool VEKSqlite::getRowsWithConditionsInTable(const ColumnConditions& conditions, const char* table,
                                             ResultRows& rows) {
  if (table == nullptr) return false;
  statementText_.clear();
  appendSelectStatement(statementText_, conditions, table, rows.columnNames());
  return executeQuery(statementText_.c_str(), appendResultRow, &rows);
}

bool VEKSqlite::deleteRecordWithConditionsFromTable(const ColumnConditions& conditions,
                                                    const char* table) {
  // The refusal comes first, so a delete without conditions never reaches the shared text or the
  // engine.
  if (refusesDelete(table, conditions.empty())) return false;
  statementText_.clear();
  appendDeleteStatement(statementText_, conditions, table);
  return runDelete(statementText_.c_str());
}

}  // namespace VEKWrapper
