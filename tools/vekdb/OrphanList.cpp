/*
 * Describes the orphans of a reference graph: who uses each one and why a removal would leave it.
 * orphansJson goes through the ids in the order given and asks the two other functions about each.
 * Both test first whether the product's family is known, and only then ask the graph about its
 * users or holders.
 */
#include "OrphanList.h"

#include "JsonShapes.h"

namespace vekdb_tool {

const std::vector<ReferenceGraph::Edge>& orphanUsers(const ReferenceGraph& graph,
                                                     ReferenceGraph::Id id) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::vector<ReferenceGraph::Edge> kNoUsers;
  return graph.product(id).knownFamily() ? graph.users(id) : kNoUsers;
}

std::string keptReason(const ReferenceGraph& graph, ReferenceGraph::Id id) {
  if (!graph.product(id).knownFamily()) {
    return "its family text names no family, so no removal can name it";
  }
  const std::vector<ReferenceGraph::Id> holders = graph.unremovableHolders(id);
  if (holders.empty()) return "";
  // At most three holders are named and the rest counted: five give three names "and 2 more".
  constexpr std::size_t kNamed = 3;
  std::string names;
  for (std::size_t i = 0; i < holders.size() && i < kNamed; ++i) {
    names += (i == 0 ? "" : ", ") + productText(graph.product(holders[i]));
  }
  if (holders.size() > kNamed) names += " and " + std::to_string(holders.size() - kNamed) + " more";
  const bool one = holders.size() == 1;
  return "kept in use by " + names + ", directly or through others: " +
         (one ? "a product whose family text names" : "products whose family texts name") +
         " no family, which no removal can take, nor what " + (one ? "it uses" : "they use");
}

Json orphansJson(const ReferenceGraph& graph, const std::vector<ReferenceGraph::Id>& orphans) {
  Json list = Json::array();
  for (const ReferenceGraph::Id id : orphans) {
    Json entry = productJson(graph.product(id));
    entry["status"] = statusJson(graph.status(id));
    Json users = Json::array();
    for (const ReferenceGraph::Edge& user : orphanUsers(graph, id)) {
      users.push_back(
          referenceJson(graph.product(user.product), user.type, graph.installed(user.product)));
    }
    entry["usedBy"] = std::move(users);
    const std::string kept = keptReason(graph, id);
    // An empty reason means that the orphan can be removed, and is written as null.
    entry["kept"] = kept.empty() ? Json() : Json(kept);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace vekdb_tool
