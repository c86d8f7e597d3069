// Who keeps a product installed: the top-level products whose removal would take it, and the
// chains of users that lead up from it to them (or to whatever else holds it), shortest first.
//
// A top-level product keeps a product when it reaches it along the references that orphans()
// follows, so that a product is an orphan exactly when nothing keeps it and it is not top-level
// itself. The walk goes up breadth-first, once through each product: every product it reaches
// has one shortest chain, and the number of chains grows with the products, never with the
// number of paths between them.
#pragma once

#include <cstddef>
#include <vector>

#include "inspection/ReferenceGraph.h"

namespace VEKWrapper {

struct UserChain {
  // The product first, then each product that uses the one before it.
  std::vector<ReferenceGraph::Id> steps;
  // Why the chain ends: "top-level", "not installed" (a user that is not installed, which
  // nothing uses), "unknown family" (a user whose family text names no family, which no
  // removal takes), "cycle" (the last step is one before it again) or "further users left out"
  // (the chain reached the length limit).
  const char* mark;
};

struct Keepers {
  // The top-level products that keep it, sorted by code, version and family; none for a
  // product that is top-level itself, or whose family text names no family.
  std::vector<ReferenceGraph::Id> topLevel;
  // One chain for each product the walk ends at (each keeper among them), each cycle it closes
  // and each product where the length limit cuts it; shortest first, ties in the order the walk
  // found them.
  std::vector<UserChain> chains;
  // How many chains there are, when fewer are kept in `chains`.
  std::size_t chainCount = 0;
};

// Chains hold at most `maxUsers` users after the product; `maxChains` of them are kept (all
// when it is 0). The set of keepers is complete whatever the limits.
Keepers keepersOf(const ReferenceGraph& graph, ReferenceGraph::Id product, std::size_t maxUsers,
                  std::size_t maxChains);

}  // namespace VEKWrapper
