#include "inspection/Inventory.h"

#include <algorithm>
#include <map>

#include "inspection/DatabaseCheck.h"
#include "inspection/InspectionQueries.h"
#include "inspection/ProductDetails.h"
#include "inspection/ReadSnapshot.h"
#include "util/FileUtils.h"

namespace VEKWrapper {

std::size_t Inventory::topLevelCount() const {
  return static_cast<std::size_t>(
      std::count_if(products.begin(), products.end(),
                    [](const InventoryProduct& each) { return each.topLevel; }));
}

namespace {

void listProducts(Inventory& inventory, const std::map<Product, ProductDetails>& details) {
  const ReferenceGraph& graph = inventory.graph;
  std::vector<char> topLevel(graph.size(), 0);
  for (const ReferenceGraph::Id id : graph.topLevel()) topLevel[id] = 1;
  for (const ReferenceGraph::Id id : graph.installedProducts()) {
    InventoryProduct entry;
    entry.id = id;
    entry.topLevel = topLevel[id] != 0;
    const auto found = details.find(graph.product(id));
    if (found != details.end()) {
      entry.name = found->second.name;
      entry.installDir = found->second.installDir;
      // An empty path fails the test too, as it does for the library's lookup.
      entry.installDirExists =
          entry.installDir && VAVORadid::FileUtils::existsUtf8(entry.installDir->c_str());
    }
    inventory.products.push_back(std::move(entry));
  }
  std::stable_sort(inventory.products.begin(), inventory.products.end(),
                   [&](const InventoryProduct& a, const InventoryProduct& b) {
                     return graph.product(a.id) < graph.product(b.id);
                   });
}

}  // namespace

int32_t readInventory(VEKDBCommunicator& communicator, std::optional<int32_t> olderLayout,
                      Inventory& inventory, InventoryPart& failed) {
  std::string host = std::move(inventory.host);
  inventory = Inventory{};
  inventory.host = std::move(host);
  // One state of the file for every part, so that the products, their counts and the orphans
  // never come from either side of another program's commit.
  const ReadSnapshot snapshot(communicator);
  failed = InventoryPart::kSnapshot;
  if (snapshot.result() != VEKDB_OK) return snapshot.result();

  StoredVersions versions;
  failed = InventoryPart::kLayout;
  int32_t result = storedVersions(communicator, versions);
  if (result != VEKDB_OK) return result;
  inventory.layout = versions.schemaVersion;
  // An older file is read through a copy brought up to date: its own version is the one it had.
  if (olderLayout) {
    inventory.layout =
        *olderLayout > 0 ? std::optional<std::string>(std::to_string(*olderLayout)) : std::nullopt;
  }

  failed = InventoryPart::kGraph;
  result = inventory.graph.load(communicator);
  if (result != VEKDB_OK) return result;
  std::map<Product, ProductDetails> details;
  failed = InventoryPart::kDetails;
  result = productDetails(communicator, details);
  if (result != VEKDB_OK) return result;
  listProducts(inventory, details);
  inventory.orphans = inventory.graph.orphans();

  // The check answers from the graph and the details read above, not from a second reading.
  std::vector<Problem> problems;
  failed = InventoryPart::kCheck;
  result = checkDatabase(communicator, problems, olderLayout, {&inventory.graph, &details});
  if (result != VEKDB_OK) return result;
  inventory.problemCounts.assign(kProblemKinds.size(), 0);
  for (const Problem& problem : problems) ++inventory.problemCounts[problem.kind];

  // One value, not the whole table sorted.
  failed = InventoryPart::kUserActions;
  return newestActionTime(communicator, inventory.lastActionTime);
}

}  // namespace VEKWrapper
