// The reference graph of one database, read whole in one snapshot (the installed products, then
// every reference row) so that the listing's rule, the tree, why, orphans, the check and the
// removals' plans answer from memory instead of asking the file once per product.
//
// Two products are the same when the engine's queries take them to be: a product row is asked
// about by its cells' texts, and a reference row names it only when its cells hold those very
// texts as text. A reference cell that holds a BLOB or NULL names no product row, whatever its
// bytes, just as the library's equality conditions find no such row.
//
// The lists keep the order in which the library's own per-product queries give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "inspection/ProductText.h"

namespace VEKWrapper {

class VEKDBCommunicator;

class ReferenceGraph {
 public:
  using Id = std::size_t;
  static constexpr Id kNone = static_cast<Id>(-1);

  struct Edge {
    Id product;        // the product used (in uses()) or the product using it (in users())
    std::string type;  // the reference row's Type
  };

  // Reads both tables inside one read transaction (or the one the connection holds already),
  // so that no writer's commit falls between them. VEKDB_OK, or the failure's code with the
  // graph left empty.
  int32_t load(VEKDBCommunicator& communicator);

  // The product whose key cells hold exactly these texts, as text; kNone when no row names it.
  Id find(const Product& product) const;
  // How many products there are; ids run from 0 to size() - 1.
  std::size_t size() const { return nodes_.size(); }

  // Its key texts as read.
  const Product& product(Id id) const { return nodes_[id].product; }
  // As a reference record gives it: a family text that names no family is not kept.
  Product referenced(Id id) const;
  bool installed(Id id) const { return nodes_[id].installed; }
  const std::string& status(Id id) const { return nodes_[id].status; }
  // Whether every key cell of the rows that name it holds text. A product named only through
  // BLOB or NULL cells is one that no query of the library can find.
  bool textKey(Id id) const { return nodes_[id].textKey; }

  // One entry per product row, in the order the table gives them.
  const std::vector<Id>& installedProducts() const { return installed_; }
  // What the library lists as top-level, by the listing's own rule; in listing order.
  std::vector<Id> topLevel() const;
  // The installed products that no top-level product reaches along the references the library
  // can follow, sorted by code, version and family; products whose family text names no family
  // are among them, since no reference the library follows can reach them.
  std::vector<Id> orphans() const;
  // Whether an orphan is still used, directly or along a chain, by an installed product that no
  // removal can take (one whose family text names no family): such a product stays.
  bool heldByUnremovable(Id id) const { return held_[id] != 0; }
  // The installed products of no family that hold it so, through its users and theirs, in the
  // order they are met walking up from it; none for a product not held.
  std::vector<Id> unremovableHolders(Id id) const;
  // What autoremove removes: the orphans of a known family that nothing staying uses, sorted as
  // orphans() sorts them.
  std::vector<Id> removableOrphans() const;

  // The products it uses, in the order the rows are stored.
  const std::vector<Edge>& uses(Id id) const { return nodes_[id].uses; }
  // The products that use it, in the order of the user's key cells, as the table's primary key
  // gives them to the library's query.
  const std::vector<Edge>& users(Id id) const { return nodes_[id].users; }

 private:
  struct Node {
    Product product;
    bool installed = false;
    bool textKey = true;
    std::string status;
    std::vector<Edge> uses;
    std::vector<Edge> users;
  };
  // The three key cells, each with its storage class ('t' text, 'b' BLOB, 'n' NULL, ...).
  struct Key {
    std::string cells[3];
    char classes[3] = {'t', 't', 't'};
    bool operator==(const Key& other) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  Id intern(const Key& key);
  void addReference(const char* const* values);
  // Which products the given roots reach along uses(); `anyFamily` follows edges into products
  // of no family too.
  std::vector<char> reachedFrom(std::vector<Id> roots, bool anyFamily) const;
  static bool keyBefore(const Key& a, const Key& b);

  std::vector<Node> nodes_;
  std::vector<Key> keys_;
  std::unordered_map<Key, Id, KeyHash> ids_;
  std::vector<Id> installed_;
  std::vector<char> held_;
};

}  // namespace VEKWrapper
