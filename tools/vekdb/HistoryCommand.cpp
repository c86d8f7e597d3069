// history: the stored user actions, newest first, beside the tool's own logged changes of the
// same products.
#include <algorithm>

#include "ChangeLog.h"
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

bool matches(const Json& product, const VEKWrapper::UserActionFilter& filter) {
  auto same = [&](const char* field, const std::optional<std::string>& wanted) {
    return !wanted || (product[field].is_string() && product[field].get<std::string>() == *wanted);
  };
  return same("sapCode", filter.sapCode) && same("version", filter.productVersion) &&
         same("family", filter.processorFamily);
}

// The products of `list` that the filter matches.
std::vector<Json> matching(const Json& list, const VEKWrapper::UserActionFilter& filter) {
  std::vector<Json> found;
  if (!list.is_array()) return found;
  for (const Json& product : list) {
    if (product.is_object() && matches(product, filter)) found.push_back(product);
  }
  return found;
}

// The tool's logged changes that name a matching product, newest first: none when the backup
// folder cannot be read.
Json toolChanges(Context& context, const VEKWrapper::UserActionFilter& filter) {
  BackupFolder folder;
  std::string message;
  Json changes = Json::array();
  if (!folder.locate(context.options, message)) return changes;
  std::vector<Json> entries = loggedChanges(folder);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    for (const char* field : {"targets", "removed", "broughtBack"}) {
      if (!matching((*entry)[field], filter).empty()) {
        changes.push_back(*entry);
        break;
      }
    }
  }
  return changes;
}

std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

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
  const Json changes = toolChanges(context, filter);
  if (rows.rowCount() == 0 && changes.empty() && arguments.size() > 2 &&
      !isFamilyWord(arguments[2]) && !familyTextStored(database, arguments[2])) {
    return context.reporter.usage("bad family '" + arguments[2] + "': use " + kFamilyWords);
  }

  if (context.reporter.json()) {
    Json list = Json::array();
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      std::vector<std::string> row;
      for (int32_t c = 0; c < rows.columnCount(); ++c) row.push_back(rows.cell(i, c));
      list.push_back(tableRowJson(rows.columnNames(), row));
    }
    context.reporter.printJson(Json{{"actions", list}, {"changes", changes}});
    return kExitOk;
  }
  if (rows.rowCount() == 0 && changes.empty()) {
    std::string subject;
    for (const std::string& argument : arguments) subject += " " + argument;
    context.reporter.print("No user actions recorded" +
                           (subject.empty() ? std::string() : " for" + displayText(subject)) +
                           ".\n");
    return kExitOk;
  }
  enum Column { kCode, kVersion, kFamily, kAction, kTime };
  std::vector<std::vector<std::string>> lines;
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    lines.push_back({rows.cell(i, kTime), rows.cell(i, kAction), rows.cell(i, kCode),
                     rows.cell(i, kVersion), rows.cell(i, kFamily)});
  }
  // The tool's own changes are marked as its: "vekdb remove", "vekdb restore", one line per
  // product they removed or brought back.
  for (const Json& change : changes) {
    const std::string action = "vekdb " + text(change["command"]) +
                               (text(change["outcome"]) == "committed" ? "" : " (failed)");
    std::vector<std::pair<std::string, std::vector<Json>>> named = {
        {action, matching(change["removed"], filter)},
        {action + ": brought back", matching(change["broughtBack"], filter)}};
    if (named[0].second.empty() && named[1].second.empty()) {
      named[0].second = matching(change["targets"], filter);
    }
    for (const auto& [what, products] : named) {
      for (const Json& product : products) {
        lines.push_back({text(change["time"]), what, text(product["sapCode"]),
                         text(product["version"]), text(product["family"])});
      }
    }
  }
  // Newest first, by the time texts, as the stored actions come.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a[0] > b[0]; });
  Table table({"TIME", "ACTION", "CODE", "VERSION", "FAMILY"});
  for (auto& line : lines) table.addRow(std::move(line));
  context.reporter.print(table.render());
  return kExitOk;
}

}  // namespace vekdb_tool
