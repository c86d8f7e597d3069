// history: the stored user actions, newest first.
#include <algorithm>

#include "Commands.h"
#include "inspection/UserActions.h"
#include "records/RecordFilter.h"

namespace vekdb_tool {

namespace {

bool isFamilyWord(const std::string& word) {
  ProcessorFamily family = FamilyNotGiven;
  return parseFamily(word, family);
}

// Whether any user action or product row holds the text as its family: a FAMILY that is no family
// word is a stored text, or a mistake.
bool familyTextStored(Database& database, const std::string& text) {
  VEKWrapper::UserActionFilter any;
  any.processorFamily = text;
  VEKWrapper::ResultRows actions({});
  if (VEKWrapper::userActions(database.communicator(), any, actions) == VEKDB_OK &&
      actions.rowCount() > 0) {
    return true;
  }
  std::vector<ProductRow> installed;
  if (database.installedProducts(installed) != VEKDB_OK) return false;
  return std::any_of(installed.begin(), installed.end(),
                     [&](const ProductRow& row) { return row.product.familyText == text; });
}

}  // namespace

int runHistory(Context& context) {
  const auto& arguments = context.options.arguments;
  VEKWrapper::UserActionFilter filter;
  if (!arguments.empty()) filter.sapCode = arguments[0];
  if (arguments.size() > 1) filter.productVersion = arguments[1];
  // A family word matches the family's stored text; any other FAMILY, or a word whose family has
  // no actions, the stored text itself, so that a damaged row's product can be asked about.
  std::optional<std::string> storedText;
  if (arguments.size() > 2) {
    ProcessorFamily family = FamilyNotGiven;
    if (parseFamily(arguments[2], family)) {
      filter.processorFamily = VEKWrapper::processorFamilyText(family);
      if (arguments[2] != *filter.processorFamily) storedText = arguments[2];
    } else {
      filter.processorFamily = arguments[2];
    }
  }
  Database database;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  VEKWrapper::ResultRows rows({});
  int32_t result = VEKWrapper::userActions(database.communicator(), filter, rows);
  if (result == VEKDB_OK && rows.rowCount() == 0 && storedText) {
    filter.processorFamily = *storedText;
    result = VEKWrapper::userActions(database.communicator(), filter, rows);
  }
  if (result != VEKDB_OK) return context.reporter.fail(result, "cannot read the user actions");
  if (rows.rowCount() == 0 && arguments.size() > 2 && !isFamilyWord(arguments[2]) &&
      !familyTextStored(database, arguments[2])) {
    return context.reporter.usage("bad family '" + arguments[2] + "': use " + kFamilyWords);
  }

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
