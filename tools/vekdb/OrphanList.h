// The orphans as orphans and inventory give them: each with its status and the products named as
// using it, in one shape.
#pragma once

#include <vector>

#include "Database.h"
#include "Output.h"

namespace vekdb_tool {

// The references that name the orphan; none for a product whose family text names no family,
// since no reference can be asked for it.
const std::vector<ReferenceGraph::Edge>& orphanUsers(const ReferenceGraph& graph,
                                                     ReferenceGraph::Id id);

// Why autoremove leaves the orphan, or empty when it removes it: its family text names no family,
// or products of no family keep it in use (named, the first few).
std::string keptReason(const ReferenceGraph& graph, ReferenceGraph::Id id);

// [{sapCode, version, family, status, usedBy: [reference], kept: reason or null}] in the order
// of `orphans`.
Json orphansJson(const ReferenceGraph& graph, const std::vector<ReferenceGraph::Id>& orphans);

}  // namespace vekdb_tool
