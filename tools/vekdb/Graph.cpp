/*
 * Builds an in-memory graph of products and the references between them, then answers questions
 * from it. load gives each distinct product an id through intern, which is its index in nodes_,
 * and records each reference row on both its ends. topLevel starts from the installed products
 * without users, and orphans walks the uses edges from there to find what is left over.
 */
#include "Graph.h"

#include <algorithm>
#include <functional>

#include "Progress.h"
#include "records/RecordFilter.h"
#include "storage/Schema.h"

namespace vekdb_tool {

namespace columns = VEKWrapper::columns;

bool Graph::Key::operator==(const Key& other) const {
  return sapCode == other.sapCode && version == other.version && familyText == other.familyText;
}

// Has to cover no field that operator== ignores, or equal keys could land in different buckets.
// The shifts make the order of the texts count, so swapping two of them normally changes the hash.
std::size_t Graph::KeyHash::operator()(const Key& key) const {
  const std::hash<std::string> hash;
  std::size_t value = hash(key.sapCode);
  for (const std::string* text : {&key.version, &key.familyText}) {
    value ^= hash(*text) + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2);
  }
  return value;
}

Graph::Id Graph::intern(Product product) {
  // The key copies the texts before product is moved into its node.
  Key key{product.sapCode, product.version, product.familyText};
  // The id offered is the index the new node will get, so ids_ and nodes_ must grow together. For
  // a known key nothing is added and the first stored product stays.
  const auto [entry, added] = ids_.try_emplace(std::move(key), nodes_.size());
  if (added) nodes_.push_back(Node{std::move(product), false, {}, {}, {}});
  return entry->second;
}

Graph::Id Graph::find(const Product& product) const {
  const auto entry = ids_.find(Key{product.sapCode, product.version, product.familyText});
  return entry == ids_.end() ? kNone : entry->second;
}

Product Graph::referenced(Id id) const {
  const Product& stored = nodes_[id].product;
  return stored.knownFamily() ? stored
                              : Product::withFamily(stored.sapCode, stored.version, stored.family);
}

std::vector<Graph::Id> Graph::topLevel() const {
  std::vector<Id> list;
  for (const Id id : installed_) {
    if (nodes_[id].product.knownFamily() && nodes_[id].users.empty()) list.push_back(id);
  }
  return list;
}

std::vector<Graph::Id> Graph::orphans() const {
  // Sized for every node, not just the installed ones: the walk also passes through products that
  // are only named in references, so what they use counts as reached.
  std::vector<char> reached(size(), 0);
  std::vector<Id> pending = topLevel();
  for (const Id id : pending) reached[id] = 1;
  while (!pending.empty()) {
    const Id id = pending.back();
    pending.pop_back();
    for (const Edge& used : uses(id)) {
      if (product(used.product).knownFamily() && reached[used.product] == 0) {
        // Marked when pushed, so each product is queued at most once and cycles end. Two products
        // that use only each other both have users, so neither is top-level and both end up as
        // orphans.
        reached[used.product] = 1;
        pending.push_back(used.product);
      }
    }
  }
  std::vector<Id> list;
  for (const Id id : installed_) {
    if (reached[id] == 0) list.push_back(id);
  }
  std::stable_sort(list.begin(), list.end(), [&](Id a, Id b) { return product(a) < product(b); });
  return list;
}

int32_t Graph::load(Database& database) {
  *this = Graph{};
  const ProgressLine progress("reading the products and references of " + database.path());
  std::vector<ProductRow> rows;
  const int32_t result = database.installedProducts(rows);
  if (result != VEKDB_OK) return result;
  for (ProductRow& row : rows) {
    const Id id = intern(std::move(row.product));
    // Set only for product rows; a node first created by a reference row below stays not
    // installed.
    nodes_[id].installed = true;
    nodes_[id].status = std::move(row.status);
    installed_.push_back(id);
  }

  // Indexes into the result columns, so the order must match the column list given to references.
  enum Column { kUsedSap, kUsedVersion, kUsedFamily, kUserSap, kUserVersion, kUserFamily, kType };
  // The primary key's index lacks Type, so this select reads the table itself, in stored order,
  // as the library's query of what one product uses does.
  VEKWrapper::ResultRows references({columns::kSapCode, columns::kProductVersion,
                                     columns::kProcessorFamily, columns::kReferencingSapCode,
                                     columns::kReferencingProductVersion,
                                     columns::kReferencingProcessorFamily, columns::kType});
  VEKWrapper::VEKDBCommunicator& communicator = database.communicator();
  if (!communicator.connection().getRowsWithMapInTable(
          VEKWrapper::ColumnMap{}, VEKWrapper::schema::kProductReferenceInfo, references)) {
    *this = Graph{};
    return communicator.failedStatementResult();
  }
  for (int32_t row = 0; row < references.rowCount(); ++row) {
    auto cell = [&](Column column) -> const std::string& { return references.cell(row, column); };
    const Id used =
        intern(Product::withFamilyText(cell(kUsedSap), cell(kUsedVersion), cell(kUsedFamily)));
    const Id user =
        intern(Product::withFamilyText(cell(kUserSap), cell(kUserVersion), cell(kUserFamily)));
    // Both nodes are looked up by id only after the two intern calls, because adding a node can
    // reallocate nodes_ and would leave an earlier reference dangling.
    nodes_[user].uses.push_back({used, cell(kType)});
    nodes_[used].users.push_back({user, cell(kType)});
  }
  // The library's query of a product's users walks the primary key's index, which orders them
  // by the user's key texts byte by byte (std::string compares the same way); rows that tie
  // there keep their stored order.
  for (Node& node : nodes_) {
    std::stable_sort(node.users.begin(), node.users.end(), [&](const Edge& a, const Edge& b) {
      return nodes_[a.product].product < nodes_[b.product].product;
    });
  }
  return VEKDB_OK;
}

}  // namespace vekdb_tool
