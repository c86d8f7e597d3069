#include "RemovalTargets.h"

#include <algorithm>

#include "Database.h"

namespace vekdb_tool {

namespace {

std::string namesOf(const std::vector<Product>& products) {
  std::string text;
  for (const Product& product : products) text += (text.empty() ? "" : ", ") + productText(product);
  return text;
}

// Refuses a target that a product other than the targets uses, unless --force.
bool checkNotInUse(Context& context, Database& database, const std::vector<Product>& targets,
                   int& status) {
  if (context.options.force) return true;
  ReferenceGraph graph;
  const int32_t result = database.loadGraph(graph);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the users of " + namesOf(targets));
    return false;
  }
  for (const Product& product : targets) {
    const ReferenceGraph::Id id = graph.find(product);
    if (id == ReferenceGraph::kNone) continue;
    std::size_t users = 0;
    for (const ReferenceGraph::Edge& user : graph.users(id)) {
      const Product& userProduct = graph.product(user.product);
      users += std::find(targets.begin(), targets.end(), userProduct) == targets.end() ? 1 : 0;
    }
    if (users == 0) continue;
    status = context.reporter.refuse(
        "in use", productText(product) + " is used by " + std::to_string(users) +
                      (users == 1 ? " product" : " products") + " (see vekdb why " +
                      productText(product) + "); nothing removed; --force removes it anyway");
    return false;
  }
  return true;
}

}  // namespace

bool namedTargets(Context& context, const std::vector<ProductPattern>& patterns, Database& database,
                  std::vector<Product>& targets, int& status) {
  targets.clear();
  for (const ProductPattern& pattern : patterns) {
    Product product;
    if (!resolveProduct(context, database, pattern, product, status)) return false;
    if (std::find(targets.begin(), targets.end(), product) == targets.end()) {
      targets.push_back(product);
    }
  }
  return checkNotInUse(context, database, targets, status);
}

bool orphanTargets(Context& context, Database& database, std::vector<Product>& targets,
                   int& status) {
  targets.clear();
  ReferenceGraph graph;
  const int32_t result = database.loadGraph(graph);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the products and their references");
    return false;
  }
  for (const ReferenceGraph::Id id : graph.removableOrphans()) targets.push_back(graph.product(id));
  return true;
}

}  // namespace vekdb_tool
