// One machine's installation as a whole: every installed product with what is known of it, the
// problems check finds counted per kind, the orphans, and when the last user action was recorded.
// Read through the same graph and check that list, orphans and check use, so that the inventory
// never answers differently from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"

namespace vekdb_tool {

struct InventoryProduct {
  ReferenceGraph::Id id = ReferenceGraph::kNone;
  std::optional<std::string> name;        // its Name meta-information
  bool topLevel = false;                  // what list --all says
  std::optional<std::string> installDir;  // the recorded InstallDir
  bool installDirExists = false;          // what vekDbGetProductInstallDir checks
};

struct Inventory {
  std::string host;                           // empty when the system gives no name
  std::optional<std::string> layout;          // the stored schema_version
  ReferenceGraph graph;                       // the products and their references
  std::vector<InventoryProduct> products;     // installed, sorted by code, version and family
  std::vector<ReferenceGraph::Id> orphans;    // what orphans lists, in its order
  std::vector<std::size_t> problemCounts;     // per kind of kProblemKinds, zeros included
  std::optional<std::string> lastActionTime;  // the newest TimeOfAction, as stored

  std::size_t topLevelCount() const;
};

// Reads the inventory of the open database. VEKDB_OK, or the code of the read that failed with
// `failure` saying what could not be read.
int32_t readInventory(Database& database, Inventory& inventory, std::string& failure);

// The machine's host name as UTF-8, or "" when the system gives none.
std::string machineName();

}  // namespace vekdb_tool
