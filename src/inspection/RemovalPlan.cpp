#include "inspection/RemovalPlan.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace VEKWrapper {

std::optional<TargetInUse> targetInUse(const ReferenceGraph& graph,
                                       const std::vector<Product>& targets) {
  for (const Product& product : targets) {
    const ReferenceGraph::Id id = graph.find(product);
    if (id == ReferenceGraph::kNone) continue;
    std::size_t users = 0;
    for (const ReferenceGraph::Edge& user : graph.users(id)) {
      const Product& userProduct = graph.product(user.product);
      users += std::find(targets.begin(), targets.end(), userProduct) == targets.end() ? 1 : 0;
    }
    if (users != 0) return TargetInUse{product, users};
  }
  return std::nullopt;
}

std::vector<Product> removalOrder(const ReferenceGraph& graph,
                                  const std::vector<Product>& targets) {
  // Positions in `targets` of each target's node, and how many other targets use each one.
  std::vector<ReferenceGraph::Id> ids;
  std::unordered_map<ReferenceGraph::Id, std::size_t> positions;
  ids.reserve(targets.size());
  for (const Product& product : targets) {
    ids.push_back(graph.find(product));
    if (ids.back() != ReferenceGraph::kNone) positions.emplace(ids.back(), ids.size() - 1);
  }
  std::vector<std::size_t> targetUsers(targets.size(), 0);
  std::vector<std::vector<std::size_t>> usedTargets(targets.size());
  std::vector<std::vector<std::size_t>> userTargets(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (ids[i] == ReferenceGraph::kNone) continue;
    std::set<std::size_t> used;
    for (const ReferenceGraph::Edge& edge : graph.uses(ids[i])) {
      const auto position = positions.find(edge.product);
      if (position != positions.end() && position->second != i) used.insert(position->second);
    }
    for (const std::size_t position : used) {
      usedTargets[i].push_back(position);
      userTargets[position].push_back(i);
      ++targetUsers[position];
    }
  }
  // Each step takes the first target in the given order that no target still waiting uses. When
  // none is free, every waiting target has a waiting user: going from the first one to a user of
  // it, and on, comes round to a target on a cycle, which goes first (one that merely hangs below
  // a cycle would be removed alone, then asked for again by its user's removal).
  std::set<std::size_t> free;
  std::set<std::size_t> waiting;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    (targetUsers[i] == 0 ? free : waiting).insert(i);
  }
  std::vector<Product> order;
  order.reserve(targets.size());
  while (!free.empty() || !waiting.empty()) {
    std::size_t next = 0;
    if (!free.empty()) {
      next = *free.begin();
      free.erase(free.begin());
    } else {
      std::vector<char> seen(targets.size(), 0);
      next = *waiting.begin();
      while (seen[next] == 0) {
        seen[next] = 1;
        const auto user =
            std::find_if(userTargets[next].begin(), userTargets[next].end(),
                         [&](std::size_t position) { return waiting.count(position) != 0; });
        if (user == userTargets[next].end()) break;
        next = *user;
      }
      waiting.erase(next);
    }
    order.push_back(targets[next]);
    for (const std::size_t position : usedTargets[next]) {
      if (--targetUsers[position] == 0 && waiting.erase(position) != 0) free.insert(position);
    }
  }
  return order;
}

}  // namespace VEKWrapper
