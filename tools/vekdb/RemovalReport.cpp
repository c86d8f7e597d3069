/*
 * Words a removal's table changes and effects for a person or as JSON. printRemovalReport() is the
 * centre: in JSON mode it builds one document, otherwise it joins the headline, the summary
 * tables, the full rows when verbose and the backup's path. The ReportStage passed down through
 * the helpers picks the tense and how much is said. The remaining public functions supply the
 * texts around it: the targets' names, the question, and the notes on what a removal does and on a
 * layout upgrade. All counts come from the change and effect lists handed in; the database is not
 * read here.
 */
#include "RemovalReport.h"

#include <algorithm>

#include "DatabaseFile.h"
#include "JsonShapes.h"
#include "inspection/RemovalRecord.h"

namespace vekdb_tool {

namespace {

// A headline names this many products at most, and counts them beyond.
constexpr std::size_t kMaxNamedTargets = 3;

std::string count(std::size_t number, const char* one, const char* many) {
  return std::to_string(number) + " " + (number == 1 ? one : many);
}

// Counts deleted rows only. Changes that delete 3, 0 and 2 rows give "5 rows from 2 tables": a
// table that merely gained rows counts for neither number.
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
      // Both finished stages share the return after the switch, as they do in the second switch
      // for kAnswered.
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
  // Ends in a full stop where the other stages end in a colon, because printRemovalReport() prints
  // no tables after the headline for kAnswered.
  return "Removed " + name + ": deleted " + amount + ".";
}

// The targets a product goes with: "APP 1.0 64Bit", "APP 1.0 64Bit, TOOL 2.0 32Bit", "3 of them".
std::string goesWith(const std::vector<Product>& because) {
  if (because.size() > 2) return std::to_string(because.size()) + " of them";
  std::string text;
  for (const Product& product : because) text += (text.empty() ? "" : ", ") + productText(product);
  // The dash marks a product that goes along without a listed target, and so differs from the
  // blank cell that summary() gives a product not taken along.
  return text.empty() ? "-" : text;
}

// "APP 1.0 64Bit, and 2 more that only it uses", for the products' heading.
std::string takenText(const std::string& subject, std::size_t targets, std::size_t taken,
                      ReportStage stage) {
  const bool one = targets == 1;
  const bool past = stage == ReportStage::kRemoved || stage == ReportStage::kAnswered;
  return displayText(subject) + ", and " + std::to_string(taken) + " more that only " +
         (one ? "it " : "they ") +
         (past  ? "used"
          : one ? "uses"
                : "use");
}

// The installed products that stay and still reference what goes.
std::string leftUsingText(const VEKWrapper::RemovalEffects& effects, ReportStage stage) {
  // The text brings its own leading blank line, so returning nothing here leaves no gap between
  // the two tables in summary().
  if (effects.leftUsing.empty()) return "";
  const bool past = stage == ReportStage::kRemoved || stage == ReportStage::kAnswered;
  // The number counts references, not products: a product left using two removed ones has two
  // lines here, while removalQuestion() counts it once.
  std::string out = std::string("\nLeft using what ") + (past ? "was" : "is") + " removed (" +
                    std::to_string(effects.leftUsing.size()) + "):\n";
  for (const VEKWrapper::LeftReference& left : effects.leftUsing) {
    out += "  " + displayText(productText(left.user)) + (past ? " is" : " will be") +
           " left using " + displayText(productText(left.used)) + "\n";
  }
  return out;
}

// The products that go (with, for those that go because others do, which of the targets they
// go with), who is left using them, then the rows each table loses (and gains, when another
// program's trigger adds any).
std::string summary(const std::string& subject, const std::vector<Product>& targets,
                    const std::vector<TableChange>& changes,
                    const VEKWrapper::RemovalEffects& effects, ReportStage stage) {
  // Decides both the extra header and the extra cell in each row; the two must stay under the same
  // flag, or cells and headers no longer match.
  const bool anyTaken = !effects.takenAlong.empty();
  std::vector<std::string> productHeaders{"CODE", "VERSION", "FAMILY"};
  if (anyTaken) productHeaders.emplace_back("GOES WITH");
  Table products(productHeaders);
  bool anyAdded = false;
  // One table with added rows is enough to give the whole rows table its ADDED column.
  for (const TableChange& change : changes) anyAdded = anyAdded || !change.added.empty();
  // Null when the changes hold no entry for the product table; the products table then has no rows
  // and the heading says 0.
  if (const TableChange* gone = VEKWrapper::productTableChange(changes)) {
    // The first three columns name the product; the record keeps them sorted.
    for (const auto& row : gone->removed) {
      // at() throws on a row with fewer than three columns rather than reading past its end.
      std::vector<std::string> cells{row.at(0), row.at(1), row.at(2)};
      if (anyTaken) {
        // The row holds only text, so the product is rebuilt from its three cells to be compared
        // with the products in takenAlong.
        const Product product = Product::withFamilyText(row.at(0), row.at(1), row.at(2));
        const auto taken = std::find_if(
            effects.takenAlong.begin(), effects.takenAlong.end(),
            [&](const VEKWrapper::TakenProduct& each) { return each.product == product; });
        // A product that is not in takenAlong, such as a target itself, gets a blank cell.
        cells.push_back(taken == effects.takenAlong.end() ? "" : goesWith(taken->because));
      }
      products.addRow(std::move(cells));
    }
  }
  std::vector<std::string> headers{"TABLE", "ROWS"};
  if (anyAdded) headers.emplace_back("ADDED");
  Table rows(headers);
  for (const TableChange& change : changes) {
    rows.addRow(
        {change.table, std::to_string(change.removed.size()), std::to_string(change.added.size())});
  }
  // One target that takes 2 others along gives "Products (3): APP 1.0 64Bit, and 2 more that only
  // it uses:" before the removal; with none taken along the heading is just "Products (1):". The
  // first number is read from the deleted rows, the second from the effects.
  const std::string heading =
      "Products (" + std::to_string(removedProductCount(changes)) +
      (anyTaken ? "): " + takenText(subject, targets.size(), effects.takenAlong.size(), stage)
                : ")") +
      ":\n";
  return "\n" + heading + products.render("  ") + leftUsingText(effects, stage) +
         "\nRows per table:\n" + rows.render("  ");
}

// Lists the full rows, table by table, with deleted rows before added ones. `dryRun` only picks
// the wording "to delete" over "deleted"; the caller sets it for the question too, since nothing
// is deleted by then either.
std::string everyRow(const std::vector<TableChange>& changes, bool dryRun) {
  std::string out;
  for (const TableChange& change : changes) {
    auto section = [&](const std::vector<std::vector<std::string>>& rows, const char* what) {
      // A table that only lost or only gained rows gets one section, without an empty heading for
      // the other.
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

// Each entry is the product's own JSON object with a "because" array of target objects added.
// Unlike goesWith(), it lists every target however many there are.
Json takenAlongJson(const VEKWrapper::RemovalEffects& effects) {
  Json list = Json::array();
  for (const VEKWrapper::TakenProduct& taken : effects.takenAlong) {
    Json because = Json::array();
    for (const Product& target : taken.because) because.push_back(productJson(target));
    Json entry = productJson(taken.product);
    entry["because"] = std::move(because);
    list.push_back(std::move(entry));
  }
  return list;
}

// Carries the reference's type as well, which the text report leaves out. There is one entry per
// reference, so a user can appear more than once.
Json leftUsingJson(const VEKWrapper::RemovalEffects& effects) {
  Json list = Json::array();
  for (const VEKWrapper::LeftReference& left : effects.leftUsing) {
    list.push_back(Json{
        {"user", productJson(left.user)}, {"used", productJson(left.used)}, {"type", left.type}});
  }
  return list;
}

}  // namespace

std::size_t removedProductCount(const std::vector<TableChange>& changes) {
  // Null means that no product row changed, which counts as 0 rather than as a failure.
  const TableChange* products = VEKWrapper::productTableChange(changes);
  return products == nullptr ? 0 : products->removed.size();
}

// Two targets read "A and B", three "A, B and C", and four become "4 products". An empty list
// gives an empty text.
std::string targetsText(const std::vector<Product>& targets) {
  if (targets.size() > kMaxNamedTargets) return count(targets.size(), "product", "products");
  std::string text;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The separator is chosen before each name but the first: the last one gets " and ", those
    // between get a comma.
    if (i > 0) text += i + 1 == targets.size() ? " and " : ", ";
    text += productText(targets[i]);
  }
  return text;
}

std::string removalQuestion(const std::vector<TableChange>& changes,
                            const VEKWrapper::RemovalEffects& effects) {
  const std::size_t products = removedProductCount(changes);
  const std::size_t left = effects.leftUsing.size();
  std::string question = "Remove " + count(products, "product", "products");
  if (left > 0) {
    // Counted by product: one left using two of them is one product left.
    std::vector<Product> users;
    for (const VEKWrapper::LeftReference& each : effects.leftUsing) {
      // Compares with the last user kept only, so the count is right as long as leftUsing keeps
      // one user's references next to each other: A, A, B counts 2, but A, B, A would count 3.
      if (users.empty() || users.back() != each.user) users.push_back(each.user);
    }
    question += ", leaving " + count(users.size(), "installed product", "installed products") +
                " using what it removes";
  }
  return question + "?";
}

// Returns what the reporter's print call returns, or true when the stage has nothing to print.
// `backup` is empty when there is none to name.
bool printRemovalReport(Context& context, const std::string& subject,
                        const std::vector<Product>& targets,
                        const std::vector<TableChange>& changes,
                        const VEKWrapper::RemovalEffects& effects, ReportStage stage,
                        const std::string& backup) {
  const bool done = stage == ReportStage::kRemoved || stage == ReportStage::kAnswered;
  if (context.reporter.json()) {
    // The question and the answered stage print nothing in JSON mode, so a run that passes through
    // several stages does not put extra documents into its output. True here means that nothing
    // went wrong, not that something was printed.
    if (stage != ReportStage::kDryRun && stage != ReportStage::kRemoved) return true;
    std::size_t removedRows = 0;
    for (const TableChange& change : changes) removedRows += change.removed.size();
    Json list = Json::array();
    for (const Product& target : targets) list.push_back(productJson(target));
    // "deletedRows" is the sum over all tables, while "deleted" and "added" hold the rows
    // themselves. A missing backup is given as a default Json value rather than as an empty
    // string.
    return context.reporter.printJson(Json{{"targets", std::move(list)},
                                           {"dryRun", stage == ReportStage::kDryRun},
                                           {"deletedRows", removedRows},
                                           {"deleted", changedRowsJson(changes, true)},
                                           {"added", changedRowsJson(changes, false)},
                                           {"takenAlong", takenAlongJson(effects)},
                                           {"leftUsing", leftUsingJson(effects)},
                                           {"backup", backup.empty() ? Json() : Json(backup)}});
  }
  std::string out = headline(subject, changes, stage) + "\n";
  // For kAnswered the person has already been shown the tables with the question, so the headline
  // is enough; with no changes there is nothing to tabulate at any stage.
  if (stage != ReportStage::kAnswered && !changes.empty()) {
    out += summary(subject, targets, changes, effects, stage);
    // kAnswered cannot reach this point, so any stage but kRemoved is one where the rows are still
    // to be deleted.
    if (context.options.verbose) out += everyRow(changes, stage != ReportStage::kRemoved);
  }
  // The text names a backup only once the removal is done; the JSON document gives the path at
  // whichever stage it prints.
  if (done && !backup.empty()) {
    out += "\nBackup of the database before the removal: " + displayText(backup) +
           "\n(vekdb restore puts it back)\n";
  }
  return context.reporter.print(out);
}

// Returns the text rather than printing it. The first sentence is the same in both cases;
// `backedUp` only selects the ending. The line breaks are set by hand, so a change of wording
// means wrapping the lines again.
std::string removalNote(bool backedUp) {
  return std::string(
             "\nThis deletes the products' records from the database only: their install folders "
             "and files\nstay on disk, and no uninstaller runs.") +
         (backedUp ? " A backup of the database is written first;\nvekdb backups lists the "
                     "backups and vekdb restore BACKUP puts one back.\n"
                   : " No backup is written (--no-backup).\n");
}

bool printUpgradeNote(Context& context, const std::string& path, int32_t fromVersion,
                      ReportStage stage) {
  // Only the dry run is conditional, because it upgrades a private copy and leaves the file at its
  // old layout; every other stage speaks of the real upgrade.
  const char* brings = stage == ReportStage::kDryRun ? "would bring" : "brings";
  return context.reporter.print(
      "\n" + displayText(olderLayoutText(path, fromVersion)) + ": the removal " + brings +
      " it up to the current one (version " +
      std::to_string(VEKWrapper::VEKDBCommunicator::currentLayoutVersion()) + ") first.\n");
}

}  // namespace vekdb_tool
