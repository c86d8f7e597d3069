/*
 * Works out a removal's side effects by giving each product in the earlier graph a fate: it stays,
 * goes along, or goes as a target. Walks down the uses edges from each target explain why the
 * others went, and a pass over the users of everything removed finds the installed products left
 * with a reference to it. The fates must be complete before either pass, since both decide by
 * them.
 */
#include "inspection/RemovalEffects.h"

#include <algorithm>
#include <tuple>

#include "storage/Schema.h"

namespace VEKWrapper {

std::vector<Product> removedProducts(const std::vector<TableChange>& changes) {
  std::vector<Product> products;
  for (const TableChange& change : changes) {
    if (change.table != schema::kProductInstallationInfo) continue;
    // The first three columns are the product's key.
    for (const std::vector<std::string>& row : change.removed) {
      products.push_back(Product::withFamilyText(row.at(0), row.at(1), row.at(2)));
    }
  }
  return products;
}

RemovalEffects removalEffects(const ReferenceGraph& before, const std::vector<Product>& targets,
                              const std::vector<Product>& removed) {
  using Id = ReferenceGraph::Id;
  enum : char { kStays, kRemoved, kTarget };
  std::vector<char> fate(before.size(), kStays);
  for (const Product& product : removed) {
    const Id id = before.find(product);
    if (id != ReferenceGraph::kNone) fate[id] = kRemoved;
  }
  std::vector<Id> targetIds;
  for (const Product& product : targets) {
    const Id id = before.find(product);
    // A target that was not removed keeps its fate of staying, and one named twice is entered
    // once, since its fate is no longer kRemoved.
    if (id != ReferenceGraph::kNone && fate[id] == kRemoved) {
      fate[id] = kTarget;
      targetIds.push_back(id);
    }
  }

  // Down from each target through what goes with it; another target's own goes are its own.
  std::vector<std::vector<Product>> because(before.size());
  // Holds the index of the last target whose walk met the product, so one walk adds its target
  // once but a later walk may add another. If targets A and B both use C, the mark on C goes from
  // 0 to 1 and its reasons become A, then B.
  std::vector<std::size_t> visitedBy(before.size(), ReferenceGraph::kNone);
  for (std::size_t t = 0; t < targetIds.size(); ++t) {
    std::vector<Id> pending{targetIds[t]};
    visitedBy[targetIds[t]] = t;
    while (!pending.empty()) {
      const Id id = pending.back();
      pending.pop_back();
      for (const ReferenceGraph::Edge& used : before.uses(id)) {
        if (fate[used.product] != kRemoved || visitedBy[used.product] == t) continue;
        visitedBy[used.product] = t;
        because[used.product].push_back(before.product(targetIds[t]));
        pending.push_back(used.product);
      }
    }
  }

  RemovalEffects effects;
  for (const Product& product : removed) {
    const Id id = before.find(product);
    if (id != ReferenceGraph::kNone && fate[id] == kTarget) continue;
    // Catches a removed target that the earlier graph does not know, which has no fate to tell it
    // by.
    if (std::find(targets.begin(), targets.end(), product) != targets.end()) continue;
    effects.takenAlong.push_back(
        {product, id == ReferenceGraph::kNone ? std::vector<Product>{} : because[id]});
  }
  std::sort(effects.takenAlong.begin(), effects.takenAlong.end(),
            [](const TakenProduct& a, const TakenProduct& b) { return a.product < b.product; });

  for (Id id = 0; id < before.size(); ++id) {
    if (fate[id] == kStays) continue;
    for (const ReferenceGraph::Edge& user : before.users(id)) {
      // Reference rows can name users that are not installed; those are passed over.
      if (fate[user.product] != kStays || !before.installed(user.product)) continue;
      effects.leftUsing.push_back({before.product(user.product), before.product(id), user.type});
    }
  }
  std::sort(effects.leftUsing.begin(), effects.leftUsing.end(),
            [](const LeftReference& a, const LeftReference& b) {
              return std::tie(a.user, a.used) < std::tie(b.user, b.used);
            });
  return effects;
}

}  // namespace VEKWrapper
