// One machine's installation as a whole: every installed product with what is known of it, the
// problems the check finds counted per kind, the orphans, and when the last user action was
// recorded. Read in one snapshot, through the same graph, details and check that the listing,
// orphans and check use, so that the inventory never answers differently from them; each read
// once, whatever the number of products.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspection/ReferenceGraph.h"

namespace VEKWrapper {

class VEKDBCommunicator;

struct InventoryProduct {
  ReferenceGraph::Id id = ReferenceGraph::kNone;
  std::optional<std::string> name;        // its Name meta-information
  bool topLevel = false;                  // what the listing of every product says
  std::optional<std::string> installDir;  // the recorded InstallDir
  bool installDirExists = false;          // what vekDbGetProductInstallDir checks
};

struct Inventory {
  std::string host;                           // the machine's name, which the caller gives
  std::optional<std::string> layout;          // the stored schema_version
  ReferenceGraph graph;                       // the products and their references
  std::vector<InventoryProduct> products;     // installed, sorted by code, version and family
  std::vector<ReferenceGraph::Id> orphans;    // what orphans lists, in its order
  std::vector<std::size_t> problemCounts;     // per kind of kProblemKinds, zeros included
  std::optional<std::string> lastActionTime;  // the newest TimeOfAction, as stored

  std::size_t topLevelCount() const;
};

// The part of the inventory whose read failed.
enum class InventoryPart {
  kSnapshot,
  kLayout,
  kGraph,
  kDetails,
  kCheck,
  kUserActions,
};

// Reads the inventory of the open database, all but `host`, which it leaves as it was.
// `olderLayout`: the layout version of the file the open database is an up-to-date copy of (0:
// none recorded), as checkDatabase takes it. VEKDB_OK, or the code of the read that failed with
// `failed` naming its part.
int32_t readInventory(VEKDBCommunicator& communicator, std::optional<int32_t> olderLayout,
                      Inventory& inventory, InventoryPart& failed);

}  // namespace VEKWrapper
