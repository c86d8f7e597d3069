/*
 * Works out which products a removal deletes and the order they go in, either from the patterns on
 * the command line or from the orphans in the reference graph. Both functions clear their results
 * first, fill them through reference parameters, and on false leave in `status` what the caller
 * returns. The graph loaded here stays with the caller after success.
 */
#include "RemovalTargets.h"

#include <algorithm>

#include "Database.h"
#include "inspection/RemovalPlan.h"

namespace vekdb_tool {

namespace {

std::string namesOf(const std::vector<Product>& products) {
  std::string text;
  for (const Product& product : products) text += (text.empty() ? "" : ", ") + productText(product);
  return text;
}

}  // namespace

bool namedTargets(Context& context, const std::vector<ProductPattern>& patterns, Database& database,
                  std::vector<Product>& targets, std::vector<Product>& order,
                  std::optional<ReferenceGraph>& graph, int& status) {
  targets.clear();
  graph.reset();
  for (const ProductPattern& pattern : patterns) {
    Product product;
    if (!resolveProduct(context, database, pattern, product, status, Families::kAnyStoredText))
      return false;
    // Two patterns can resolve to the same product; it is kept once, at its first place, so it is
    // not removed twice.
    if (std::find(targets.begin(), targets.end(), product) == targets.end()) {
      targets.push_back(product);
    }
  }
  // Set before the early return, so that a forced removal has an order too; otherwise removalOrder
  // replaces it below.
  order = targets;
  // With --force nothing is asked of the graph: the targets go in the order given.
  if (context.options.force) return true;
  const int32_t result = database.loadGraph(graph.emplace());
  if (result != VEKDB_OK) {
    // emplace() filled the optional before the read, so a failed read must empty it again or it
    // would pass for a loaded graph.
    graph.reset();
    status = context.reporter.fail(result, "cannot read the users of " + namesOf(targets));
    return false;
  }
  if (const auto inUse = VEKWrapper::targetInUse(*graph, targets)) {
    const std::string name = productText(inUse->product);
    status = context.reporter.refuse(
        "in use", name + " is used by " + std::to_string(inUse->users) +
                      (inUse->users == 1 ? " product" : " products") + " (see vekdb why " + name +
                      "); nothing removed; --force removes it anyway");
    return false;
  }
  order = VEKWrapper::removalOrder(*graph, targets);
  return true;
}

bool orphanTargets(Context& context, Database& database, std::vector<Product>& targets,
                   std::vector<Product>& order, std::optional<ReferenceGraph>& graph,
                   std::size_t& kept, int& status) {
  targets.clear();
  kept = 0;
  const int32_t result = database.loadGraph(graph.emplace());
  if (result != VEKDB_OK) {
    graph.reset();
    status = context.reporter.fail(result, "cannot read the products and their references");
    return false;
  }
  for (const ReferenceGraph::Id id : graph->removableOrphans()) {
    targets.push_back(graph->product(id));
  }
  // The sizes are unsigned, so this relies on the removable orphans being a subset of all orphans:
  // 5 orphans with 3 removable leave 2 kept.
  kept = graph->orphans().size() - targets.size();
  order = VEKWrapper::removalOrder(*graph, targets);
  return true;
}

}  // namespace vekdb_tool
