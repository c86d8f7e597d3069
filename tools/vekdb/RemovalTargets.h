// What remove and autoremove remove: the products named on the command line, which others may
// not use unless --force, or the orphans; each with the order the core plans their removals in.
// Found inside the removal's transaction, so that what goes is what was looked at.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Commands.h"
#include "ProductArguments.h"

namespace vekdb_tool {

// remove's targets: each named product, installed, once, in the order given; refused when a
// product other than the targets uses one of them, unless --force, which reads no graph (`graph`
// stays empty). False after reporting why.
bool namedTargets(Context& context, const std::vector<ProductPattern>& patterns, Database& database,
                  std::vector<Product>& targets, std::vector<Product>& order,
                  std::optional<ReferenceGraph>& graph, int& status);

// autoremove's targets: what the graph says autoremove may remove, sorted; `kept` counts the
// orphans it leaves (of no family, or in use by one). False after reporting a failed read.
bool orphanTargets(Context& context, Database& database, std::vector<Product>& targets,
                   std::vector<Product>& order, std::optional<ReferenceGraph>& graph,
                   std::size_t& kept, int& status);

}  // namespace vekdb_tool
