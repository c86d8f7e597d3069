/*
 * Reads user_action_info rows in descending TimeOfAction, narrowed by whichever filter fields are
 * given, whose texts travel as bound values, not as SQL.
 */
#include "records/UserActions.h"

#include <vector>

#include "records/RecordFilter.h"

namespace VEKWrapper {

int32_t userActions(VEKDBCommunicator& communicator, const UserActionFilter& filter,
                    ResultRows& rows) {
  std::string sql =
      "SELECT SAPCode, ProductVersion, ProcessorFamily, Action, TimeOfAction FROM "
      "user_action_info";
  std::vector<std::string> values;
  const std::pair<const char*, const std::optional<std::string>*> conditions[] = {
      {columns::kSapCode, &filter.sapCode},
      {columns::kProductVersion, &filter.productVersion},
      {columns::kProcessorFamily, &filter.processorFamily},
  };
  for (const auto& [column, value] : conditions) {
    if (!value->has_value()) continue;
    // Tested before the push below: the first given field gets WHERE, later ones AND. With only
    // productVersion given, the clause is " WHERE ProductVersion = ?" and one value is bound.
    sql += values.empty() ? " WHERE " : " AND ";
    sql += column;
    sql += " = ?";
    values.push_back(**value);
  }
  sql += " ORDER BY TimeOfAction DESC, rowid DESC";
  // Discards whatever the caller's rows held; the select fills cells by matching these names to
  // its result columns.
  rows = ResultRows({columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily,
                     columns::kAction, columns::kTimeOfAction});
  return communicator.connection().selectWithBoundValues(sql.c_str(), values, rows)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace VEKWrapper
