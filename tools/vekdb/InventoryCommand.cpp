// inventory: the whole machine in one document.
#include "Commands.h"
#include "OrphanList.h"
#include "inspection/DatabaseCheck.h"
#include "platform/ToolPlatform.h"
#include "util/StringUtils.h"

namespace vekdb_tool {

namespace {

using VEKWrapper::InventoryPart;
using VEKWrapper::InventoryProduct;

// The machine's host name as UTF-8, or "" when the system gives none.
std::string machineName() {
  std::u16string wide;
  std::string name;
  // The conversion is tried only after the system has given a name; if either fails, the result is
  // empty, which inventoryText shows as "(unknown)".
  if (!platform::hostName(wide) || !VAVORadid::StringUtils::utf16ToUtf8(wide.c_str(), name)) {
    return "";
  }
  return name;
}

// The phrases are openings: takeInventory appends " of " and the database path, so they carry no
// full stop.
const char* failedPart(InventoryPart part) {
  switch (part) {
    case InventoryPart::kSnapshot:
      return "cannot begin reading";
    case InventoryPart::kLayout:
      return "cannot read the layout version";
    case InventoryPart::kGraph:
      return "cannot read the products and their references";
    case InventoryPart::kDetails:
      return "cannot read the products' names";
    case InventoryPart::kCheck:
      return "the check could not be completed";
    case InventoryPart::kUserActions:
      return "cannot read the user actions";
  }
  // The switch has no default label, which lets a compiler warn when a new part is not handled;
  // this line answers for a value outside the listed ones.
  return "cannot read";
}

Json productsJson(const Inventory& inventory) {
  Json list = Json::array();
  for (const InventoryProduct& each : inventory.products) {
    Json entry = productJson(inventory.graph.product(each.id));
    // A product without a name gets null rather than an empty string, so that a reader of the
    // document can tell the two apart.
    entry["name"] = each.name ? Json(*each.name) : Json();
    entry["status"] = statusJson(inventory.graph.status(each.id));
    entry["topLevel"] = each.topLevel;
    // The first argument says whether a directory is recorded at all, since value_or turns an
    // absent one into the same empty text as a directory recorded as empty.
    entry["installDir"] = installDirJson(each.installDir.has_value(), each.installDir.value_or(""),
                                         each.installDirExists);
    list.push_back(std::move(entry));
  }
  return list;
}

Json inventoryJson(const Inventory& inventory) {
  Json counts = Json::object();
  // The position in kProblemKinds is also the index into problemCounts, so both must have the same
  // length and order. Kinds with a count of 0 are written too, which gives the document the same
  // keys on each run.
  for (std::size_t kind = 0; kind < VEKWrapper::kProblemKinds.size(); ++kind) {
    counts[VEKWrapper::kProblemKinds[kind]] = inventory.problemCounts[kind];
  }
  return Json{
      {"host", inventory.host},
      {"layout", inventory.layout.value_or("")},
      {"installedProducts", productsJson(inventory)},
      {"problemCounts", counts},
      {"orphans", orphansJson(inventory.graph, inventory.orphans)},
      {"lastActionTime", inventory.lastActionTime ? Json(*inventory.lastActionTime) : Json()},
      {"toolVersion", VEKDB_VERSION}};
}

std::string inventoryText(const Inventory& inventory, const std::string& path) {
  const ReferenceGraph& graph = inventory.graph;
  Table about({"", ""});
  about.addRow({"Host", inventory.host.empty() ? "(unknown)" : inventory.host});
  about.addRow({"Database", path + " (layout " + inventory.layout.value_or("unknown") + ")"});
  about.addRow({"Products", std::to_string(inventory.products.size()) + " installed, " +
                                std::to_string(inventory.topLevelCount()) + " top-level, " +
                                std::to_string(inventory.orphans.size()) + " orphaned"});
  std::string problems;
  // Kinds with no problems are skipped here, unlike in the JSON form. Counts of 2, 0 and 1 give
  // the first and third kinds, as "2 ..., 1 ...", and all zeros leave the text empty, shown as
  // "none".
  for (std::size_t kind = 0; kind < VEKWrapper::kProblemKinds.size(); ++kind) {
    if (inventory.problemCounts[kind] == 0) continue;
    problems += (problems.empty() ? "" : ", ") + std::to_string(inventory.problemCounts[kind]) +
                " " + VEKWrapper::kProblemKinds[kind];
  }
  about.addRow({"Problems", problems.empty() ? "none" : problems + " (see vekdb check)"});
  about.addRow({"Last action", inventory.lastActionTime.value_or("none recorded")});
  about.addRow({"Tool", std::string("vekdb ") + VEKDB_VERSION});
  std::string text = about.render();
  // The blank header row of the two columns is not shown.
  text.erase(0, text.find('\n') + 1);
  // Without products the summary stands alone, with no empty table below it.
  if (inventory.products.empty()) return text;

  Table table({"CODE", "VERSION", "FAMILY", "STATUS", "TOP-LEVEL", "INSTALL DIR", "NAME"});
  for (const InventoryProduct& each : inventory.products) {
    const Product& product = graph.product(each.id);
    std::string directory = "-";
    if (each.installDir) {
      // A recorded directory that was not found is still shown, marked as missing; "-" means that
      // none is recorded.
      directory = *each.installDir + (each.installDirExists ? "" : " (missing)");
    }
    table.addRow({product.sapCode, product.version, product.familyText, graph.status(each.id),
                  each.topLevel ? "yes" : "no", directory, each.name.value_or("")});
  }
  return text + "\n" + table.render();
}

}  // namespace

// Opens the database and fills the inventory, or reports the failure itself and returns false with
// the exit status in `status`. Callers should then return that status without reporting again. On
// success `status` is left as it was.
bool takeInventory(Context& context, Database& database, Inventory& inventory, int& status) {
  if (!openDatabase(context, database, false, status)) return false;
  inventory.host = machineName();
  // Passed to the read to learn which part failed; it is looked at only when the result is not
  // VEKDB_OK.
  InventoryPart failed = InventoryPart::kSnapshot;
  int32_t result = VEKDB_OK;
  {
    // The inner block ends the progress line's lifetime as soon as the read returns, before a
    // failure is reported or the caller prints.
    const ProgressLine progress("reading the products and references of " + database.path());
    result = VEKWrapper::readInventory(database.communicator(), database.olderLayout(), inventory,
                                       failed);
  }
  if (result == VEKDB_OK) return true;
  status =
      context.reporter.fail(result, std::string(failedPart(failed)) + " of " + database.path());
  return false;
}

int runInventory(Context& context) {
  // The inventory carries the check's counts, and so its status for a check not completed.
  const Reporter::CheckRun checkRun(context.reporter);
  // The database is declared here rather than inside takeInventory because its path is needed
  // again for the text output.
  Database database;
  Inventory inventory;
  int status = kExitOk;
  if (!takeInventory(context, database, inventory, status)) return status;
  if (context.reporter.json()) {
    context.reporter.printJson(inventoryJson(inventory));
  } else {
    context.reporter.print(inventoryText(inventory, database.path()));
  }
  return kExitOk;
}

}  // namespace vekdb_tool
