// What a removal does beyond what it was asked to do, read from the reference graph as it stood
// before it ran: the products that go because the targets do (those only they use, level by
// level), and the installed products that stay but still reference something it removes, which
// a forced removal of a product in use leaves behind.
#pragma once

#include <string>
#include <vector>

#include "inspection/ProductText.h"
#include "inspection/ReferenceGraph.h"
#include "inspection/RemovalRecord.h"

namespace VEKWrapper {

struct TakenProduct {
  Product product;
  // The targets that reach it through products that go too; empty when none does along the
  // references (a row removed under another version, as the latest installed version is).
  std::vector<Product> because;
};

struct LeftReference {
  Product user;  // installed, and not removed
  Product used;  // removed
  std::string type;
};

struct RemovalEffects {
  std::vector<TakenProduct> takenAlong;  // sorted by product
  std::vector<LeftReference> leftUsing;  // sorted by user, then by the product used
};

// The products whose rows the changes delete from product_installation_info, as stored.
std::vector<Product> removedProducts(const std::vector<TableChange>& changes);

// `before` is the graph of the file before the removal, `targets` the products it was asked to
// remove, `removed` what it removed (removedProducts of its changes).
RemovalEffects removalEffects(const ReferenceGraph& before, const std::vector<Product>& targets,
                              const std::vector<Product>& removed);

}  // namespace VEKWrapper
