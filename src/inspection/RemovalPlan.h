// What a removal takes, decided from the reference graph: whether a named target is still used
// by a product that stays, and the order in which the library is asked to remove the targets.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "inspection/ReferenceGraph.h"

namespace VEKWrapper {

// A target that products other than the targets use, and how many of them do.
struct TargetInUse {
  Product product;
  std::size_t users = 0;
};

// The first of `targets`, in their order, that a product outside them uses; none when every
// user of every target is a target too.
std::optional<TargetInUse> targetInUse(const ReferenceGraph& graph,
                                       const std::vector<Product>& targets);

// The targets in the order their removals are run: a target that another target uses comes
// after it, so that the user's removal takes it along and it is not asked for again; otherwise
// (and within a cycle) in the order given.
std::vector<Product> removalOrder(const ReferenceGraph& graph, const std::vector<Product>& targets);

}  // namespace VEKWrapper
