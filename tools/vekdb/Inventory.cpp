/*
 * Fills one inventory record from an open database under a single read snapshot. The stored
 * versions and the reference graph are read first, because the product entries and the orphans are
 * derived from the graph; the check's counts and the latest user action follow. The first step
 * that does not return VEKDB_OK ends the read with its code and a phrase naming what could not be
 * read, and the record then stays partly filled.
 */
#include "Inventory.h"

#include <algorithm>
#include <map>

#include "inspection/DatabaseCheck.h"
#include "inspection/InspectionQueries.h"
#include "inspection/ReadSnapshot.h"
#include "inspection/UserActions.h"
#include "platform/ToolPlatform.h"
#include "records/MetaInfoKeys.h"
#include "records/RecordFilter.h"
#include "util/StringUtils.h"

namespace vekdb_tool {

std::size_t Inventory::topLevelCount() const {
  return static_cast<std::size_t>(
      std::count_if(products.begin(), products.end(),
                    [](const InventoryProduct& each) { return each.topLevel; }));
}

std::string machineName() {
  std::u16string wide;
  std::string name;
  // The conversion runs only once the system has given a name; a failure of either gives the empty
  // text.
  if (!platform::hostName(wide) || !VAVORadid::StringUtils::utf16ToUtf8(wide.c_str(), name)) {
    return "";
  }
  return name;
}

namespace {

// Sets the phrase and passes the code through, so that a caller can report a failed read in one
// return statement.
int32_t failed(int32_t result, std::string& failure, const char* what) {
  failure = what;
  return result;
}

int32_t readProducts(Database& database, Inventory& inventory, std::string& failure) {
  std::map<Product, std::string> names;
  int32_t result = database.valuesOfKey(VEKWrapper::kMetaInfoKeyTexts[MetaInfoKeyName], names);
  if (result != VEKDB_OK) return failed(result, failure, "cannot read the products' names");
  // One flag per graph id, set once, so that the loop below looks up each product's top-level
  // state by index instead of searching the list again.
  std::vector<char> topLevel(inventory.graph.size(), 0);
  for (const ReferenceGraph::Id id : inventory.graph.topLevel()) topLevel[id] = 1;
  for (const ReferenceGraph::Id id : inventory.graph.installedProducts()) {
    const Product& product = inventory.graph.product(id);
    InventoryProduct entry;
    entry.id = id;
    entry.topLevel = topLevel[id] != 0;
    const auto name = names.find(product);
    // A product without a stored name keeps an empty optional, which stays distinct from a name
    // stored as empty text.
    if (name != names.end()) entry.name = name->second;
    // A family text that names no family cannot be asked for its directory.
    if (product.knownFamily()) {
      std::string path;
      bool stored = false;
      result = database.installDir(product, path, stored);
      // VEKDB_NOT_FOUND is an answer here, not a failure: the product is still listed. Other codes
      // end the whole read.
      if (result != VEKDB_OK && result != VEKDB_NOT_FOUND) {
        return failed(result, failure, "cannot read the install directories");
      }
      // The two fields are set separately: a path that is stored while the call gives
      // VEKDB_NOT_FOUND is kept, with installDirExists false.
      if (stored) entry.installDir = path;
      entry.installDirExists = result == VEKDB_OK;
    }
    inventory.products.push_back(std::move(entry));
  }
  const ReferenceGraph& graph = inventory.graph;
  // Entries are ordered by comparing the products behind their ids. The ids move with the entries,
  // so lookups in the graph still hold after the sort.
  std::stable_sort(inventory.products.begin(), inventory.products.end(),
                   [&](const InventoryProduct& a, const InventoryProduct& b) {
                     return graph.product(a.id) < graph.product(b.id);
                   });
  return VEKDB_OK;
}

int32_t readProblems(Database& database, Inventory& inventory, std::string& failure) {
  std::vector<VEKWrapper::Problem> problems;
  const int32_t result =
      VEKWrapper::checkDatabase(database.communicator(), problems, database.olderLayout());
  if (result != VEKDB_OK) return failed(result, failure, "the check could not be completed");
  // The counts are sized to the list of kinds before counting, since problem.kind is used directly
  // as the index; a kind without problems stays at 0.
  inventory.problemCounts.assign(VEKWrapper::kProblemKinds.size(), 0);
  for (const VEKWrapper::Problem& problem : problems) ++inventory.problemCounts[problem.kind];
  return VEKDB_OK;
}

int32_t readLastAction(Database& database, Inventory& inventory, std::string& failure) {
  VEKWrapper::ResultRows rows({});
  const int32_t result = VEKWrapper::userActions(database.communicator(), {}, rows);
  if (result != VEKDB_OK) return failed(result, failure, "cannot read the user actions");
  const auto& columns = rows.columnNames();
  // The column is found by name, so its position in the result does not matter. With no rows or no
  // such column, lastActionTime stays empty.
  const auto time = std::find(columns.begin(), columns.end(), VEKWrapper::columns::kTimeOfAction);
  // Newest first: the first row's time is the latest.
  if (rows.rowCount() > 0 && time != columns.end()) {
    inventory.lastActionTime = rows.cell(0, static_cast<int32_t>(time - columns.begin()));
  }
  return VEKDB_OK;
}

}  // namespace

int32_t readInventory(Database& database, Inventory& inventory, std::string& failure) {
  // Starting from a fresh record keeps values of an earlier read out, which matters because the
  // steps below append products and leave absent values unset.
  inventory = Inventory{};
  inventory.host = machineName();
  // One state of the file for every part, so that the products, their counts and the orphans
  // never come from either side of another program's commit.
  const VEKWrapper::ReadSnapshot snapshot(database.communicator());
  // The snapshot lives until this function returns, so the reads below all happen while it is
  // held; none starts if it could not begin.
  if (snapshot.result() != VEKDB_OK)
    return failed(snapshot.result(), failure, "cannot begin reading");
  VEKWrapper::StoredVersions versions;
  int32_t result = VEKWrapper::storedVersions(database.communicator(), versions);
  if (result != VEKDB_OK) return failed(result, failure, "cannot read the layout version");
  inventory.layout = versions.schemaVersion;
  // An older file is read through a copy brought up to date: its own version is the one it had.
  if (database.olderLayout()) {
    const int32_t older = *database.olderLayout();
    // An older version of 3 is given as "3"; 0 or less leaves the layout empty instead of showing
    // a number.
    inventory.layout = older > 0 ? std::optional<std::string>(std::to_string(older)) : std::nullopt;
  }
  result = database.loadGraph(inventory.graph);
  if (result != VEKDB_OK) {
    return failed(result, failure, "cannot read the products and their references");
  }
  // Needs the graph loaded above: products are taken from its ids, and the orphans below are
  // computed from it.
  result = readProducts(database, inventory, failure);
  if (result != VEKDB_OK) return result;
  inventory.orphans = inventory.graph.orphans();
  result = readProblems(database, inventory, failure);
  if (result != VEKDB_OK) return result;
  return readLastAction(database, inventory, failure);
}

}  // namespace vekdb_tool
