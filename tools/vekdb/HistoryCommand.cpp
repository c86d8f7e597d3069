// history: the stored user actions, newest first.
#include "Commands.h"
#include "records/RecordFilter.h"
#include "records/UserActions.h"

namespace vekdb_tool {

int runHistory(Context& context) {
  const auto& arguments = context.options.arguments;
  VEKWrapper::UserActionFilter filter;
  if (!arguments.empty()) filter.sapCode = arguments[0];
  if (arguments.size() > 1) filter.productVersion = arguments[1];
  if (arguments.size() > 2) {
    ProcessorFamily family = FamilyNotGiven;
    if (!parseFamily(arguments[2], family)) {
      return context.reporter.usage("bad family '" + arguments[2] + "': use " + kFamilyWords);
    }
    filter.processorFamily = VEKWrapper::processorFamilyText(family);
  }
  Database database;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  VEKWrapper::ResultRows rows({});
  const int32_t result = VEKWrapper::userActions(database.communicator(), filter, rows);
  if (result != VEKDB_OK) return context.reporter.fail(result, "cannot read the user actions");

  if (context.reporter.json()) {
    Json list = Json::array();
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      std::vector<std::string> row;
      for (int32_t c = 0; c < rows.columnCount(); ++c) row.push_back(rows.cell(i, c));
      list.push_back(tableRowJson(rows.columnNames(), row));
    }
    context.reporter.printJson(Json{{"actions", list}});
    return kExitOk;
  }
  if (rows.rowCount() == 0) {
    std::string subject;
    for (const std::string& argument : arguments) subject += " " + argument;
    context.reporter.print("No user actions recorded" +
                           (subject.empty() ? std::string() : " for" + displayText(subject)) +
                           ".\n");
    return kExitOk;
  }
  enum Column { kCode, kVersion, kFamily, kAction, kTime };
  Table table({"TIME", "ACTION", "CODE", "VERSION", "FAMILY"});
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    table.addRow({rows.cell(i, kTime), rows.cell(i, kAction), rows.cell(i, kCode),
                  rows.cell(i, kVersion), rows.cell(i, kFamily)});
  }
  context.reporter.print(table.render());
  return kExitOk;
}

}  // namespace vekdb_tool
