// A second, plain answer to tree, orphans and why on a test database, to hold the tool's output
// against. It takes the top-level products from the library's listing, asks the file about one
// product at a time, with the conditions the library's own reference queries use, and walks
// recursively: slow, but every order in its answer is the engine's, not an assumption about it.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vekdb_test {

class GraphReference {
 public:
  // A product by its key texts as stored.
  struct Key {
    std::string sapCode;
    std::string version;
    std::string family;
    bool operator<(const Key& other) const;
    bool operator==(const Key& other) const;
  };

  explicit GraphReference(const std::string& path);
  ~GraphReference();
  GraphReference(const GraphReference&) = delete;
  GraphReference& operator=(const GraphReference&) = delete;

  // What `vekdb tree` prints, showing `depthLimit` levels below each top-level product.
  std::string tree(std::size_t depthLimit);
  // The fields of `vekdb orphans --json` (those of every document aside).
  nlohmann::ordered_json orphans();
  // The fields of `vekdb why CODE VERSION FAMILY --json`, with at most `maxChains` chains
  // (all when 0).
  nlohmann::ordered_json why(const Key& product, std::size_t maxChains = 10);
  // The top-level products the listing gives whose walk down what they use (as orphans walks)
  // reaches the product; sorted.
  std::vector<Key> keptBy(const Key& product);

  // The installed products, in the order the table gives them.
  std::vector<Key> installed();

 private:
  using Row = std::vector<std::string>;
  // The rows of a statement, bound to the product's key texts when one is given.
  std::vector<Row> select(sqlite3_stmt* statement, const Key* product);
  std::vector<std::pair<Key, std::string>> uses(const Key& product);
  std::vector<Key> users(const Key& product);
  bool isInstalled(const Key& product);
  std::vector<Key> topLevel();
  void walkTree(const Key& product, const std::string& prefix, std::vector<Key>& path,
                std::size_t depth, std::size_t depthLimit, std::set<Key>& seen, std::string& out);
  bool reaches(const Key& root, const Key& product);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* products_ = nullptr;
  sqlite3_stmt* uses_ = nullptr;
  sqlite3_stmt* users_ = nullptr;
  sqlite3_stmt* installed_ = nullptr;
  std::optional<std::vector<Key>> roots_;
  std::map<Key, std::vector<std::pair<Key, std::string>>> cachedUses_;
  std::map<Key, std::set<Key>> reached_;
};

}  // namespace vekdb_test
