#include "RemovalReport.h"

#include "DatabaseFile.h"
#include "storage/Schema.h"

namespace vekdb_tool {

namespace {

// A headline names this many products at most, and counts them beyond.
constexpr std::size_t kMaxNamedTargets = 3;

std::string count(std::size_t number, const char* one, const char* many) {
  return std::to_string(number) + " " + (number == 1 ? one : many);
}

std::string headline(const std::string& subject, const std::vector<TableChange>& changes,
                     ReportStage stage) {
  std::size_t rows = 0;
  std::size_t tables = 0;
  for (const TableChange& change : changes) {
    rows += change.removed.size();
    tables += change.removed.empty() ? 0 : 1;
  }
  const std::string name = displayText(subject);
  if (rows == 0) {
    switch (stage) {
      case ReportStage::kDryRun:
        return "Dry run: removing " + name + " would delete no rows.";
      case ReportStage::kQuestion:
        return "Removing " + name + " deletes no rows.";
      case ReportStage::kRemoved:
      case ReportStage::kAnswered:
        break;
    }
    return "Removed " + name + ": no rows were deleted.";
  }
  const std::string amount =
      count(rows, "row", "rows") + " from " + count(tables, "table", "tables");
  switch (stage) {
    case ReportStage::kDryRun:
      return "Dry run on a copy: removing " + name + " would delete " + amount +
             " (nothing was changed):";
    case ReportStage::kQuestion:
      return "Removing " + name + " deletes " + amount + ":";
    case ReportStage::kRemoved:
      return "Removed " + name + ": deleted " + amount + ":";
    case ReportStage::kAnswered:
      break;
  }
  return "Removed " + name + ": deleted " + amount + ".";
}

// The products that go, then the rows each table loses (and gains, when another program's
// trigger adds any).
std::string summary(const std::vector<TableChange>& changes) {
  Table products({"CODE", "VERSION", "FAMILY"});
  bool anyAdded = false;
  for (const TableChange& change : changes) {
    anyAdded = anyAdded || !change.added.empty();
    if (change.table != VEKWrapper::schema::kProductInstallationInfo) continue;
    // The first three columns name the product; the record keeps them sorted.
    for (const auto& row : change.removed) {
      products.addRow({row.at(0), row.at(1), row.at(2)});
    }
  }
  std::vector<std::string> headers{"TABLE", "ROWS"};
  if (anyAdded) headers.emplace_back("ADDED");
  Table rows(headers);
  for (const TableChange& change : changes) {
    rows.addRow(
        {change.table, std::to_string(change.removed.size()), std::to_string(change.added.size())});
  }
  return "\nProducts (" + std::to_string(removedProductCount(changes)) + "):\n" +
         products.render("  ") + "\nRows per table:\n" + rows.render("  ");
}

std::string everyRow(const std::vector<TableChange>& changes, bool dryRun) {
  std::string out;
  for (const TableChange& change : changes) {
    auto section = [&](const std::vector<std::vector<std::string>>& rows, const char* what) {
      if (rows.empty()) return;
      out += "\n" + change.table + " (" + std::to_string(rows.size()) + " " + what + ")\n";
      Table table(change.columns);
      for (const auto& row : rows) table.addRow(row);
      out += table.render("  ");
    };
    section(change.removed, dryRun ? "to delete" : "deleted");
    section(change.added, "added");
  }
  return out;
}

}  // namespace

std::size_t removedProductCount(const std::vector<TableChange>& changes) {
  for (const TableChange& change : changes) {
    if (change.table == VEKWrapper::schema::kProductInstallationInfo) return change.removed.size();
  }
  return 0;
}

std::string targetsText(const std::vector<Product>& targets) {
  if (targets.size() > kMaxNamedTargets) return count(targets.size(), "product", "products");
  std::string text;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) text += i + 1 == targets.size() ? " and " : ", ";
    text += productText(targets[i]);
  }
  return text;
}

bool printRemovalReport(Context& context, const std::string& subject,
                        const std::vector<Product>& targets,
                        const std::vector<TableChange>& changes, ReportStage stage) {
  if (context.reporter.json()) {
    if (stage != ReportStage::kDryRun && stage != ReportStage::kRemoved) return true;
    std::size_t removedRows = 0;
    for (const TableChange& change : changes) removedRows += change.removed.size();
    Json list = Json::array();
    for (const Product& target : targets) list.push_back(productJson(target));
    return context.reporter.printJson(Json{{"targets", std::move(list)},
                                           {"dryRun", stage == ReportStage::kDryRun},
                                           {"deletedRows", removedRows},
                                           {"deleted", changedRowsJson(changes, true)},
                                           {"added", changedRowsJson(changes, false)}});
  }
  std::string out = headline(subject, changes, stage) + "\n";
  if (stage != ReportStage::kAnswered && !changes.empty()) {
    out += summary(changes);
    if (context.options.verbose) out += everyRow(changes, stage != ReportStage::kRemoved);
  }
  return context.reporter.print(out);
}

bool printUpgradeNote(Context& context, const std::string& path, int32_t fromVersion,
                      ReportStage stage) {
  const char* brings = stage == ReportStage::kDryRun ? "would bring" : "brings";
  return context.reporter.print("\n" + displayText(olderLayoutText(path, fromVersion)) +
                                ": the removal " + brings + " it up to the current one (version " +
                                std::to_string(VEKWrapper::schema::kCurrentVersion) + ") first.\n");
}

}  // namespace vekdb_tool
