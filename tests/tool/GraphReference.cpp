/*
 * Works out from a database file what the tree, orphans and why answers about product references
 * should be. Four prepared statements on a read-only connection supply the installed products, the
 * products one uses, its users and its status, while the top-level products come from the library.
 * The tree and orphan walks go down from those roots through the uses; why climbs from a product
 * through its users and adds the roots that reach it. The roots and uses looked up for that last
 * step are cached in the object, so the file should not change between calls.
 */
#include "GraphReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "records/VEKDBCommunicator.h"

namespace vekdb_test {

namespace {

using Json = nlohmann::ordered_json;

// The conditions of the library's queries, bound instead of written in: family, version, code.
constexpr const char* kProducts =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, Status FROM product_installation_info";
constexpr const char* kUses =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, Type FROM product_reference_info WHERE "
    "ReferencingProcessorFamily == ?1 AND ReferencingProductVersion == ?2 AND "
    "ReferencingSAPCode == ?3";
constexpr const char* kUsers =
    "SELECT ReferencingSAPCode, ReferencingProductVersion, ReferencingProcessorFamily, Type FROM "
    "product_reference_info WHERE ProcessorFamily == ?1 AND ProductVersion == ?2 AND "
    "SAPCode == ?3";
constexpr const char* kInstalled =
    "SELECT Status FROM product_installation_info WHERE ProcessorFamily == ?1 AND "
    "ProductVersion == ?2 AND SAPCode == ?3";

// Counted in users above the product asked about, so a chain shows at most 501 steps, that product
// included.
constexpr std::size_t kMaxChainLength = 500;

// The match is exact: other spellings and the empty text count as unknown. Such products are named
// with "?" and the walks do not go past them.
bool known(const std::string& family) { return family == "32Bit" || family == "64Bit"; }

// As the tool names a product that a reference row names.
std::string text(const GraphReference::Key& key) {
  return key.sapCode + " " + key.version + " " + (known(key.family) ? key.family : "?");
}

// The stored texts; an empty family text is no family at all.
Json json(const GraphReference::Key& key) {
  return Json{{"sapCode", key.sapCode},
              {"version", key.version},
              {"family", key.family.empty() ? Json() : Json(key.family)}};
}

Json status(const std::string& stored) {
  // column() turns NULL into an empty text, which becomes JSON null here. A stored "1" becomes the
  // number 1, and a text that does not start with a number makes stoll throw.
  return stored.empty() ? Json() : Json(std::stoll(stored));
}

GraphReference::Key keyOf(const std::vector<std::string>& row) { return {row[0], row[1], row[2]}; }

std::string column(sqlite3_stmt* statement, int index) {
  const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return value != nullptr ? value : "";
}

}  // namespace

bool GraphReference::Key::operator<(const Key& other) const {
  return std::tie(sapCode, version, family) < std::tie(other.sapCode, other.version, other.family);
}

bool GraphReference::Key::operator==(const Key& other) const {
  return !(*this < other) && !(other < *this);
}

GraphReference::GraphReference(const std::string& path) : path_(path) {
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const auto& [sql, statement] :
       {std::pair{kProducts, &products_}, std::pair{kUses, &uses_}, std::pair{kUsers, &users_},
        std::pair{kInstalled, &installed_}}) {
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, statement, nullptr), SQLITE_OK) << sql;
  }
}

GraphReference::~GraphReference() {
  // The statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (sqlite3_stmt* statement : {products_, uses_, users_, installed_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

// Collects the whole result before returning, so that recursive walks can run the same statement
// again while they loop over an earlier result. The bind order, family, version, code, must match
// ?1 to ?3 in the queries; a null product is for the statement without parameters.
std::vector<GraphReference::Row> GraphReference::select(sqlite3_stmt* statement,
                                                        const Key* product) {
  if (product != nullptr) {
    sqlite3_bind_text(statement, 1, product->family.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, product->version.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, product->sapCode.c_str(), -1, SQLITE_TRANSIENT);
  }
  std::vector<Row> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) row.push_back(column(statement, i));
    rows.push_back(std::move(row));
  }
  // Makes the statement ready for the next call; SQLite does not accept new bindings while it is
  // still in the middle of a result.
  sqlite3_reset(statement);
  return rows;
}

std::vector<GraphReference::Key> GraphReference::installed() {
  std::vector<Key> list;
  for (const Row& row : select(products_, nullptr)) list.push_back(keyOf(row));
  return list;
}

std::vector<std::pair<GraphReference::Key, std::string>> GraphReference::uses(const Key& product) {
  std::vector<std::pair<Key, std::string>> list;
  for (const Row& row : select(uses_, &product)) list.emplace_back(keyOf(row), row[3]);
  return list;
}

std::vector<GraphReference::Key> GraphReference::users(const Key& product) {
  std::vector<Key> list;
  for (const Row& row : select(users_, &product)) list.push_back(keyOf(row));
  return list;
}

bool GraphReference::isInstalled(const Key& product) {
  return !select(installed_, &product).empty();
}

// What the library lists, asked of the library: the walks below hold the tool to the engine's
// answers, not to a rule of their own.
std::vector<GraphReference::Key> GraphReference::topLevel() {
  VEKWrapper::VEKDBCommunicator communicator;
  EXPECT_EQ(communicator.initDatabaseAt(path_, 0), VEKDB_OK);
  TopLevelProduct** list = nullptr;
  int32_t* count = nullptr;
  const int32_t result = communicator.getAllTopLevelProducts(&list, &count);
  EXPECT_TRUE(result == VEKDB_OK || result == VEKDB_NOT_FOUND) << result;
  std::vector<Key> roots;
  // VEKDB_NOT_FOUND is a valid answer that gives no roots, and the count is then not read. The
  // family is turned back into its text so that these keys compare equal to keys read from rows.
  for (int32_t i = 0; result == VEKDB_OK && i < *count; ++i) {
    roots.push_back({list[i]->sapCode, list[i]->productVersion,
                     VEKWrapper::processorFamilyText(list[i]->processorFamily)});
  }
  return roots;
}

// Prints the uses of one product and recurses into each child that gets no mark. The path holds
// the products from the root down to this one and is popped on return, while seen keeps growing
// over the whole tree.
void GraphReference::walkTree(const Key& product, const std::string& prefix, std::vector<Key>& path,
                              std::size_t depth, std::size_t depthLimit, std::set<Key>& seen,
                              std::string& out) {
  seen.insert(product);
  path.push_back(product);
  const auto used = uses(product);
  for (std::size_t i = 0; i < used.size(); ++i) {
    const Key& child = used[i].first;
    const bool last = i + 1 == used.size();
    const char* mark = nullptr;
    // The order of the tests decides the mark. Products on the path are also in seen, so the cycle
    // test has to come before the "seen above" test: if A uses B and B uses A, the inner A is a
    // cycle.
    if (!known(child.family)) {
      mark = "unknown family";
    } else if (std::find(path.begin(), path.end(), child) != path.end()) {
      mark = "cycle";
    } else if (!isInstalled(child)) {
      mark = "missing";
    } else if (seen.count(child) != 0) {
      // With a limit of 1, the root's children are listed, and those with uses of their own get
      // this mark. A child marked here is not entered in seen, so a later place nearer a root can
      // still expand it.
      mark = "seen above";
    } else if (depth + 1 >= depthLimit && !uses(child).empty()) {
      mark = "deeper levels left out";
    }
    out += prefix + (last ? "└── " : "├── ") + text(child);
    out += mark != nullptr ? std::string("  (") + mark + ")\n" : "\n";
    if (mark == nullptr) {
      walkTree(child, prefix + (last ? "    " : "│   "), path, depth + 1, depthLimit, seen, out);
    }
  }
  path.pop_back();
}

std::string GraphReference::tree(std::size_t depthLimit) {
  std::string out;
  // Shared by all roots, so a product expanded under one root is only marked under the next; the
  // path starts afresh for each.
  std::set<Key> seen;
  for (const Key& root : topLevel()) {
    out += text(root) + "\n";
    std::vector<Key> path;
    walkTree(root, "", path, 0, depthLimit, seen, out);
  }
  return out.empty() ? "No top-level products.\n" : out;
}

Json GraphReference::orphans() {
  std::set<Key> reached;
  std::vector<Key> pending = topLevel();
  reached.insert(pending.begin(), pending.end());
  while (!pending.empty()) {
    const Key product = pending.back();
    pending.pop_back();
    for (const auto& [used, type] : uses(product)) {
      // The insert tells whether the product is new, which also ends the walk on cycles. Unlike
      // the tree, this walk passes through products that are not installed.
      if (known(used.family) && reached.insert(used).second) pending.push_back(used);
    }
  }
  // Listed by their key texts, byte by byte.
  std::vector<Row> rows = select(products_, nullptr);
  // Rows with equal keys keep the order in which the engine gave them.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return keyOf(a) < keyOf(b); });
  Json list = Json::array();
  for (const Row& row : rows) {
    const Key product = keyOf(row);
    if (reached.count(product) != 0) continue;
    Json entry = json(product);
    entry["status"] = status(row[3]);
    Json usedBy = Json::array();
    // An orphan of unknown family is listed with an empty usedBy, without asking for its users.
    if (known(product.family)) {
      for (const Row& user : select(users_, &product)) {
        Json reference = json(keyOf(user));
        reference["type"] = user[3];
        reference["installed"] = isInstalled(keyOf(user));
        usedBy.push_back(std::move(reference));
      }
    }
    entry["usedBy"] = std::move(usedBy);
    list.push_back(std::move(entry));
  }
  return Json{{"orphans", list}};
}

// Computes everything below a root once and answers later questions from that set. Uses are cached
// per product as well, since the sets of different roots can overlap. The set starts with the
// root, so a root reaches itself.
bool GraphReference::reaches(const Key& root, const Key& product) {
  auto cached = reached_.find(root);
  if (cached == reached_.end()) {
    std::set<Key> reached{root};
    std::vector<Key> pending{root};
    while (!pending.empty()) {
      const Key next = pending.back();
      pending.pop_back();
      auto used = cachedUses_.find(next);
      if (used == cachedUses_.end()) used = cachedUses_.emplace(next, uses(next)).first;
      for (const auto& [child, type] : used->second) {
        if (known(child.family) && reached.insert(child).second) pending.push_back(child);
      }
    }
    cached = reached_.emplace(root, std::move(reached)).first;
  }
  return cached->second.count(product) != 0;
}

std::vector<GraphReference::Key> GraphReference::keptBy(const Key& product) {
  std::vector<Key> keepers;
  // A product that nothing uses has no keepers, even if it is a root itself.
  if (!known(product.family) || users(product).empty()) return keepers;
  if (!roots_) roots_ = topLevel();
  for (const Key& root : *roots_) {
    if (reaches(root, product)) keepers.push_back(root);
  }
  std::sort(keepers.begin(), keepers.end());
  return keepers;
}

// Builds a tree of visits in which each entry points to the one it was reached from, and notes
// where chains end. Each end is then turned back into a path from the product up to its last user.
Json GraphReference::why(const Key& product, std::size_t maxChains) {
  // Up the users breadth-first, each product once, remembering whom it was reached from.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Visit {
    Key key;
    std::size_t parent;
    std::size_t users;
    bool expand;
  };
  struct End {
    std::size_t last;
    std::optional<Key> closing;
    const char* mark;
    std::size_t steps;
  };
  std::vector<Visit> visits{{product, kNone, 0, true}};
  std::map<Key, std::size_t> visited{{product, 0}};
  std::vector<End> ends;
  // The vector is both queue and tree. It grows inside the loop, so entries are addressed by index
  // and the current key is copied; a reference could dangle after push_back.
  for (std::size_t next = 0; next < visits.size(); ++next) {
    if (!visits[next].expand) continue;
    const Key current = visits[next].key;
    const std::size_t count = visits[next].users + 1;
    for (const Key& user : users(current)) {
      // A user met before ends a chain only when it lies on the current path. If A and B both use
      // the product and R uses A and B, R is recorded through whichever comes first, and the other
      // branch adds no chain. If the product and A use each other, the chain is product, A,
      // product, with 3 steps.
      if (visited.count(user) != 0) {
        bool onPath = false;
        for (std::size_t step = next; step != kNone; step = visits[step].parent) {
          onPath = onPath || visits[step].key == user;
        }
        if (onPath && count <= kMaxChainLength) ends.push_back({next, user, "cycle", count + 1});
        continue;
      }
      visited.emplace(user, visits.size());
      const char* mark = nullptr;
      if (!known(user.family)) {
        mark = "unknown family";
      } else if (users(user).empty()) {
        mark = isInstalled(user) ? "top-level" : "not installed";
      } else if (count == kMaxChainLength) {
        // Names the entry that the push_back below is about to add, so the two must stay in this
        // order. The mark stays null and the climb goes on, but the count is then above the limit
        // and no further ends are recorded.
        ends.push_back({visits.size(), std::nullopt, "further users left out", count + 1});
      }
      visits.push_back({user, next, count, mark == nullptr});
      if (mark != nullptr && count <= kMaxChainLength) {
        ends.push_back({visits.size() - 1, std::nullopt, mark, count + 1});
      }
    }
  }
  // Shortest chains first, so that maxChains cuts off the longest; equal lengths keep the order in
  // which they were found.
  std::stable_sort(ends.begin(), ends.end(),
                   [](const End& a, const End& b) { return a.steps < b.steps; });
  Json chains = Json::array();
  for (std::size_t i = 0; i < ends.size() && (maxChains == 0 || i < maxChains); ++i) {
    std::vector<Key> path;
    for (std::size_t step = ends[i].last; step != kNone; step = visits[step].parent) {
      // The parents lead from the end back to the product, so inserting at the front puts the
      // product first.
      path.insert(path.begin(), visits[step].key);
    }
    if (ends[i].closing) path.push_back(*ends[i].closing);
    Json steps = Json::array();
    for (const Key& step : path) {
      Json entry = json(step);
      entry["installed"] = isInstalled(step);
      steps.push_back(std::move(entry));
    }
    chains.push_back(Json{{"steps", std::move(steps)}, {"mark", ends[i].mark}});
  }
  // Means only that no reference row names the product as used; it may not even be installed.
  const bool topLevel = users(product).empty();
  Json keepers = Json::array();
  for (const Key& keeper : keptBy(product)) keepers.push_back(json(keeper));
  // Braced initializers are evaluated from left to right, so keptByTopLevel and truncated read
  // their lists before these are moved from. chainCount counts the ends before the cut by
  // maxChains.
  return Json{{"product", json(product)},           {"topLevel", topLevel},
              {"keptByTopLevel", !keepers.empty()}, {"keptBy", std::move(keepers)},
              {"chainCount", ends.size()},          {"truncated", chains.size() < ends.size()},
              {"chains", std::move(chains)}};
}

}  // namespace vekdb_test
