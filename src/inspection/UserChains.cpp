#include "inspection/UserChains.h"

#include <algorithm>
#include <deque>

namespace VEKWrapper {

namespace {

using Id = ReferenceGraph::Id;

struct ChainEnd {
  Id last;     // the product the chain reaches along the walk's parents
  Id closing;  // for a cycle, the product it leads back to; else kNone
  const char* mark;
  std::size_t steps;  // its length, the product included
};

}  // namespace

Keepers keepersOf(const ReferenceGraph& graph, Id product, std::size_t maxUsers,
                  std::size_t maxChains) {
  Keepers keepers;
  std::vector<Id> parent(graph.size(), ReferenceGraph::kNone);
  std::vector<std::size_t> depth(graph.size(), 0);
  std::vector<char> seen(graph.size(), 0);
  std::vector<ChainEnd> ends;
  auto onPath = [&](Id id, Id from) {
    for (Id step = from; step != ReferenceGraph::kNone; step = parent[step]) {
      if (step == id) return true;
    }
    return false;
  };

  std::deque<Id> pending{product};
  seen[product] = 1;
  while (!pending.empty()) {
    const Id id = pending.front();
    pending.pop_front();
    for (const ReferenceGraph::Edge& edge : graph.users(id)) {
      const Id user = edge.product;
      const std::size_t users = depth[id] + 1;
      if (seen[user] != 0) {
        // Reached before along a chain as short or shorter: only a chain that leads back into
        // itself says something new.
        if (users <= maxUsers && onPath(user, id)) ends.push_back({id, user, "cycle", users + 1});
        continue;
      }
      seen[user] = 1;
      parent[user] = id;
      depth[user] = users;
      const char* mark = nullptr;
      if (!graph.product(user).knownFamily()) {
        mark = "unknown family";
      } else if (graph.users(user).empty()) {
        mark = graph.installed(user) ? "top-level" : "not installed";
        if (graph.installed(user)) keepers.topLevel.push_back(user);
      } else if (users == maxUsers) {
        ends.push_back({user, ReferenceGraph::kNone, "further users left out", users + 1});
      }
      if (mark != nullptr) {
        if (users <= maxUsers) ends.push_back({user, ReferenceGraph::kNone, mark, users + 1});
        continue;
      }
      pending.push_back(user);
    }
  }
  // No reference the library follows leads into a product of no family.
  if (!graph.product(product).knownFamily()) keepers.topLevel.clear();
  std::sort(keepers.topLevel.begin(), keepers.topLevel.end(),
            [&](Id a, Id b) { return graph.product(a) < graph.product(b); });

  std::stable_sort(ends.begin(), ends.end(),
                   [](const ChainEnd& a, const ChainEnd& b) { return a.steps < b.steps; });
  keepers.chainCount = ends.size();
  if (maxChains != 0 && ends.size() > maxChains) ends.resize(maxChains);
  for (const ChainEnd& end : ends) {
    UserChain chain{{}, end.mark};
    for (Id step = end.last; step != ReferenceGraph::kNone; step = parent[step]) {
      chain.steps.push_back(step);
    }
    std::reverse(chain.steps.begin(), chain.steps.end());
    if (end.closing != ReferenceGraph::kNone) chain.steps.push_back(end.closing);
    keepers.chains.push_back(std::move(chain));
  }
  return keepers;
}

}  // namespace VEKWrapper
