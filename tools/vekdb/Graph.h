// The reference graph of one database, read whole in two selects (the installed products, then
// every reference row) so that tree, why, orphans and remove's in-use check answer from memory
// instead of asking the file once per product.
// Every product that a product row or a reference row names has a number; the lists keep the
// order in which the library's own per-product queries give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database.h"

namespace vekdb_tool {

class Graph {
 public:
  using Id = std::size_t;
  static constexpr Id kNone = static_cast<Id>(-1);

  struct Edge {
    Id product;        // the product used (in uses()) or the product using it (in users())
    std::string type;  // the reference row's Type
  };

  // Reads both tables; VEKDB_OK, or the failure's code with the graph left empty.
  int32_t load(Database& database);

  // The product with exactly these key texts, or kNone when no row names it.
  Id find(const Product& product) const;
  // How many products there are; ids run from 0 to size() - 1.
  std::size_t size() const { return nodes_.size(); }

  // Its key texts as stored.
  const Product& product(Id id) const { return nodes_[id].product; }
  // As a reference record gives it: a family text that names no family is not kept.
  Product referenced(Id id) const;
  bool installed(Id id) const { return nodes_[id].installed; }
  const std::string& status(Id id) const { return nodes_[id].status; }

  // The products that have a row, in the order the table gives them.
  const std::vector<Id>& installedProducts() const { return installed_; }
  // What the library lists as top-level: installed products of a known family that no reference
  // row names, whether or not the product named as using them is installed; in listing order.
  std::vector<Id> topLevel() const;
  // The installed products that no top-level product reaches along the recorded references,
  // sorted by code, version and family; products whose family text names no family are among
  // them, since no reference the library follows can reach them.
  std::vector<Id> orphans() const;

  // The products it uses, in the order the rows are stored.
  const std::vector<Edge>& uses(Id id) const { return nodes_[id].uses; }
  // The products that use it, in the order of the key texts of the user, as the table's primary
  // key gives them to the library's query.
  const std::vector<Edge>& users(Id id) const { return nodes_[id].users; }

 private:
  struct Node {
    Product product;
    bool installed = false;
    std::string status;
    std::vector<Edge> uses;
    std::vector<Edge> users;
  };
  struct Key {
    std::string sapCode;
    std::string version;
    std::string familyText;
    bool operator==(const Key& other) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  Id intern(Product product);

  std::vector<Node> nodes_;
  std::unordered_map<Key, Id, KeyHash> ids_;
  std::vector<Id> installed_;
};

}  // namespace vekdb_tool
