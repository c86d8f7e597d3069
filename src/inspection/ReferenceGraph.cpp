/*
 * Turns the product table and the reference rows into nodes with edges both ways, then answers
 * from memory by walking them. load() gives each distinct key an id through intern(), and that id
 * indexes nodes_, keys_ and held_ alike. reachedFrom() is the shared downward walk: orphans() runs
 * it from topLevel() into known families alone, while load() runs it from the installed products
 * of no family to fill held_, which removableOrphans() then leaves out.
 */
#include "inspection/ReferenceGraph.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "inspection/InspectionConnection.h"
#include "inspection/InspectionQueries.h"
#include "inspection/ReadSnapshot.h"
#include "records/TopLevelRule.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"

namespace VEKWrapper {

namespace {

// The engine's order of storage classes in an index: NULL, numbers, text, BLOB.
int classRank(char storageClass) {
  switch (storageClass) {
    case 'n':
      return 0;
    case 'i':
    case 'r':
      return 1;
    case 't':
      return 2;
    default:
      return 3;
  }
}

struct ReferenceReader {
  std::function<void(const char* const*)> add;
};

// A row of another width is skipped, since addReference() reads fixed positions without checking
// them.
int readReference(void* argument, int columnCount, char** values, char** /*names*/) {
  if (columnCount == kReferenceValues) static_cast<ReferenceReader*>(argument)->add(values);
  return 0;
}

}  // namespace

// The storage class counts as well as the bytes, so the text 12 and the integer 12 are two keys
// with two ids.
bool ReferenceGraph::Key::operator==(const Key& other) const {
  for (int i = 0; i < 3; ++i) {
    if (classes[i] != other.classes[i] || cells[i] != other.cells[i]) return false;
  }
  return true;
}

std::size_t ReferenceGraph::KeyHash::operator()(const Key& key) const {
  const std::hash<std::string> hash;
  std::size_t value = 0;
  for (int i = 0; i < 3; ++i) {
    value ^= hash(key.cells[i]) + static_cast<unsigned char>(key.classes[i]) +
             0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2);
  }
  return value;
}

// Class rank decides before content in each cell, so a NULL first cell precedes a text one
// whatever follows. Equal keys give false, as stable_sort requires.
bool ReferenceGraph::keyBefore(const Key& a, const Key& b) {
  for (int i = 0; i < 3; ++i) {
    const int rankA = classRank(a.classes[i]);
    const int rankB = classRank(b.classes[i]);
    if (rankA != rankB) return rankA < rankB;
    const int order = a.cells[i].compare(b.cells[i]);
    if (order != 0) return order < 0;
  }
  return false;
}

ReferenceGraph::Id ReferenceGraph::intern(const Key& key) {
  // The id offered is the index the new node will take, so nodes_ and keys_ must grow together and
  // keep their order.
  const auto [entry, added] = ids_.try_emplace(key, nodes_.size());
  if (added) {
    Node node;
    node.product = Product::withFamilyText(key.cells[0], key.cells[1], key.cells[2]);
    node.textKey = key.classes[0] == 't' && key.classes[1] == 't' && key.classes[2] == 't';
    nodes_.push_back(std::move(node));
    keys_.push_back(key);
  }
  return entry->second;
}

ReferenceGraph::Id ReferenceGraph::find(const Product& product) const {
  // The classes keep their default of text, so a node made from a BLOB with the same bytes is not
  // matched.
  Key key;
  key.cells[0] = product.sapCode;
  key.cells[1] = product.version;
  key.cells[2] = product.familyText;
  const auto entry = ids_.find(key);
  return entry == ids_.end() ? kNone : entry->second;
}

Product ReferenceGraph::referenced(Id id) const {
  const Product& stored = nodes_[id].product;
  return stored.knownFamily() ? stored
                              : Product::withFamily(stored.sapCode, stored.version, stored.family);
}

std::vector<ReferenceGraph::Id> ReferenceGraph::topLevel() const {
  std::vector<Id> list;
  for (const Id id : installed_) {
    if (isTopLevelProduct(nodes_[id].product.family, !nodes_[id].users.empty())) {
      list.push_back(id);
    }
  }
  return list;
}

// Roots are marked whatever their family; anyFamily matters only for products entered along an
// edge. A used product is pushed only when first marked, so a cycle where A uses B and B uses A
// comes to an end.
std::vector<char> ReferenceGraph::reachedFrom(std::vector<Id> roots, bool anyFamily) const {
  std::vector<char> reached(size(), 0);
  for (const Id id : roots) reached[id] = 1;
  while (!roots.empty()) {
    const Id id = roots.back();
    roots.pop_back();
    for (const Edge& used : uses(id)) {
      if ((anyFamily || product(used.product).knownFamily()) && reached[used.product] == 0) {
        reached[used.product] = 1;
        roots.push_back(used.product);
      }
    }
  }
  return reached;
}

std::vector<ReferenceGraph::Id> ReferenceGraph::orphans() const {
  std::vector<char> reached = reachedFrom(topLevel(), false);
  std::vector<Id> list;
  for (const Id id : installed_) {
    // Marked as it is taken, so that two rows the library reads alike count once.
    if (reached[id] == 0) list.push_back(id);
    reached[id] = 1;
  }
  std::stable_sort(list.begin(), list.end(), [&](Id a, Id b) { return product(a) < product(b); });
  return list;
}

std::vector<ReferenceGraph::Id> ReferenceGraph::removableOrphans() const {
  std::vector<Id> list;
  for (const Id id : orphans()) {
    if (product(id).knownFamily() && held_[id] == 0) list.push_back(id);
  }
  return list;
}

std::vector<ReferenceGraph::Id> ReferenceGraph::unremovableHolders(Id id) const {
  std::vector<Id> holders;
  if (held_[id] == 0) return holders;
  // The walk of reachedFrom() run backwards: up the users, into products of any family.
  std::vector<char> seen(size(), 0);
  std::vector<Id> next{id};
  seen[id] = 1;
  // Read by index because push_back may move the elements; taking them from the front meets nearer
  // users first.
  for (std::size_t at = 0; at < next.size(); ++at) {
    for (const Edge& user : users(next[at])) {
      if (seen[user.product] != 0) continue;
      seen[user.product] = 1;
      next.push_back(user.product);
      // A user that is not listed is still walked through, since a holder may stand further up the
      // chain.
      if (installed(user.product) && !product(user.product).knownFamily()) {
        holders.push_back(user.product);
      }
    }
  }
  return holders;
}

// The used product's cells are at 0 to 2, the user's at 3 to 5, the Type at 6, then six storage
// classes in the same order: the user's second cell is at 4 and its class at 7 + 3 + 1 = 11. A
// NULL cell becomes an empty text, and only its class tells it from a stored one.
void ReferenceGraph::addReference(const char* const* values) {
  enum { kUsed = 0, kUser = 3, kType = 6, kClasses = 7 };
  auto keyAt = [&](int first) {
    Key key;
    for (int i = 0; i < 3; ++i) {
      const char* text = values[first + i];
      const char* storageClass = values[kClasses + first + i];
      key.cells[i] = text == nullptr ? "" : text;
      key.classes[i] = storageClass == nullptr ? 'n' : storageClass[0];
    }
    return key;
  };
  // Both ids are taken before nodes_ is indexed, because intern() may grow the vector and move its
  // nodes.
  const Id used = intern(keyAt(kUsed));
  const Id user = intern(keyAt(kUser));
  const std::string type = values[kType] == nullptr ? "" : values[kType];
  nodes_[user].uses.push_back({used, type});
  nodes_[used].users.push_back({user, type});
}

int32_t ReferenceGraph::load(VEKDBCommunicator& communicator) {
  *this = ReferenceGraph{};
  VEKSqlite& connection = InspectionConnection::of(communicator);
  const ReadSnapshot snapshot(communicator);
  if (snapshot.result() != VEKDB_OK) return snapshot.result();

  enum Column { kSap, kVersion, kFamily, kStatusColumn };
  ResultRows rows(
      {columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily, columns::kStatus});
  if (!connection.getRowsWithMapInTable(ColumnMap{}, schema::kProductInstallationInfo, rows)) {
    return communicator.failedStatementResult();
  }
  // The library reads a product row's cells as text and asks about those texts, so a product
  // row is named by text whatever its cells hold.
  for (int32_t row = 0; row < rows.rowCount(); ++row) {
    // Rows that read as the same three texts share one id: installed_ then holds it twice, and the
    // status read last stays.
    Key key;
    key.cells[0] = rows.cell(row, kSap);
    key.cells[1] = rows.cell(row, kVersion);
    key.cells[2] = rows.cell(row, kFamily);
    const Id id = intern(key);
    nodes_[id].installed = true;
    nodes_[id].status = rows.cell(row, kStatusColumn);
    installed_.push_back(id);
  }

  ReferenceReader reader{[this](const char* const* values) { addReference(values); }};
  const int32_t result = eachReference(communicator, readReference, &reader);
  if (result != VEKDB_OK) {
    *this = ReferenceGraph{};
    return result;
  }
  // The library's query of a product's users walks the primary key's index, which orders them
  // by the user's key cells; rows that tie there keep their stored order.
  // The products of no family that are installed stay whatever a removal does; so does
  // everything they use, whether or not the library could follow the reference.
  std::vector<Id> unremovable;
  for (const Id id : installed_) {
    if (!product(id).knownFamily()) unremovable.push_back(id);
  }
  // Follows the uses edges, so the references must be read first. If X of no family uses B and B
  // uses C, all three are marked here, and the loop below clears X.
  held_ = reachedFrom(std::move(unremovable), true);
  for (Id id = 0; id < size(); ++id) {
    held_[id] = held_[id] != 0 && product(id).knownFamily() ? 1 : 0;
  }
  // Sorted through keys_, because a node's product does not carry the storage classes.
  for (Node& node : nodes_) {
    std::stable_sort(node.users.begin(), node.users.end(), [&](const Edge& a, const Edge& b) {
      return keyBefore(keys_[a.product], keys_[b.product]);
    });
  }
  return VEKDB_OK;
}

}  // namespace VEKWrapper
