/*
 * Builds one SELECT over the user actions from whichever filter fields are set and collects its
 * rows through a callback. Conditions are joined with AND, so a row has to match every field
 * given.
 */
#include "inspection/UserActions.h"

#include <vector>

#include "inspection/InspectionConnection.h"
#include "records/RecordFilter.h"
#include "storage/RowHandlers.h"
#include "storage/StatementText.h"

namespace VEKWrapper {

int32_t userActions(VEKDBCommunicator& communicator, const UserActionFilter& filter,
                    ResultRows& rows) {
  std::string sql =
      "SELECT SAPCode, ProductVersion, ProcessorFamily, Action, TimeOfAction FROM "
      "user_action_info";
  // Tells whether WHERE has been written yet: with only the code and family set, the code gets
  // WHERE and the family gets AND. A field set to an empty text still adds its condition.
  bool filtered = false;
  const std::pair<const char*, const std::optional<std::string>*> conditions[] = {
      {columns::kSapCode, &filter.sapCode},
      {columns::kProductVersion, &filter.productVersion},
      {columns::kProcessorFamily, &filter.processorFamily},
  };
  for (const auto& [column, value] : conditions) {
    if (!value->has_value()) continue;
    sql += filtered ? " AND " : " WHERE ";
    filtered = true;
    sql += column;
    // A literal with its quotes doubled, as every statement of the core writes one: the
    // user's text is a value whatever it holds.
    sql += " = " + makeValueLiteral(**value);
  }
  sql += " ORDER BY TimeOfAction DESC, rowid DESC";
  // Replaces whatever the caller's rows held, even if the query then fails. The columns follow the
  // SELECT's order.
  rows = ResultRows({columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily,
                     columns::kAction, columns::kTimeOfAction});
  return InspectionConnection::of(communicator).executeQuery(sql.c_str(), appendResultRow, &rows)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace VEKWrapper
