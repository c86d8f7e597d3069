#include "GraphReference.h"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr std::size_t kMaxChains = 100;
constexpr std::size_t kMaxChainLength = 500;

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
  for (sqlite3_stmt* statement : {products_, uses_, users_, installed_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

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
  for (int32_t i = 0; result == VEKDB_OK && i < *count; ++i) {
    roots.push_back({list[i]->sapCode, list[i]->productVersion,
                     VEKWrapper::processorFamilyText(list[i]->processorFamily)});
  }
  return roots;
}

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
    if (!known(child.family)) {
      mark = "unknown family";
    } else if (std::find(path.begin(), path.end(), child) != path.end()) {
      mark = "cycle";
    } else if (!isInstalled(child)) {
      mark = "missing";
    } else if (seen.count(child) != 0) {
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
      if (known(used.family) && reached.insert(used).second) pending.push_back(used);
    }
  }
  // Listed by their key texts, byte by byte.
  std::vector<Row> rows = select(products_, nullptr);
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return keyOf(a) < keyOf(b); });
  Json list = Json::array();
  for (const Row& row : rows) {
    const Key product = keyOf(row);
    if (reached.count(product) != 0) continue;
    Json entry = json(product);
    entry["status"] = status(row[3]);
    Json usedBy = Json::array();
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

void GraphReference::walkWhy(std::vector<Key>& path, const std::vector<Key>& users, Json& chains,
                             bool& truncated) {
  for (const Key& next : users) {
    if (chains.size() >= kMaxChains) {
      truncated = true;
      return;
    }
    const std::vector<Key> nextUsers = known(next.family) ? this->users(next) : std::vector<Key>{};
    const char* mark = nullptr;
    if (!known(next.family)) {
      mark = "unknown family";
    } else if (std::find(path.begin(), path.end(), next) != path.end()) {
      mark = "cycle";
    } else if (!isInstalled(next)) {
      mark = "not installed";
    } else if (nextUsers.empty()) {
      mark = "top-level";
    } else if (path.size() >= kMaxChainLength) {
      mark = "further users left out";
    }
    if (mark != nullptr) {
      Json steps = Json::array();
      for (const Key& step : path) steps.push_back(json(step));
      steps.push_back(json(next));
      chains.push_back(Json{{"steps", std::move(steps)}, {"mark", mark}});
      continue;
    }
    path.push_back(next);
    walkWhy(path, nextUsers, chains, truncated);
    path.pop_back();
  }
}

Json GraphReference::why(const Key& product) {
  const std::vector<Key> direct = users(product);
  std::vector<Key> path{product};
  Json chains = Json::array();
  bool truncated = false;
  walkWhy(path, direct, chains, truncated);
  bool kept = false;
  for (const Json& chain : chains) kept = kept || chain["mark"] == "top-level";
  return Json{{"product", json(product)},
              {"topLevel", direct.empty()},
              {"keptByTopLevel", kept},
              {"truncated", truncated},
              {"chains", chains}};
}

}  // namespace vekdb_test
