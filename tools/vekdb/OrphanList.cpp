#include "OrphanList.h"

#include "JsonShapes.h"

namespace vekdb_tool {

const std::vector<ReferenceGraph::Edge>& orphanUsers(const ReferenceGraph& graph,
                                                     ReferenceGraph::Id id) {
  static const std::vector<ReferenceGraph::Edge> kNoUsers;
  return graph.product(id).knownFamily() ? graph.users(id) : kNoUsers;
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
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace vekdb_tool
