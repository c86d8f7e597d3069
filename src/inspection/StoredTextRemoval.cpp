/*
 * Removes one product by matching its stored texts, in steps that run from what depends on it to
 * its own rows. The reference graph is loaded once at the start and decides which used products go
 * along; it is not reloaded as rows disappear. The first failing step ends the removal with its
 * code, leaving earlier deletes in place for the caller's transaction to undo.
 */
#include "inspection/StoredTextRemoval.h"

#include <string>
#include <vector>

#include "inspection/InspectionConnection.h"
#include "inspection/ProductReads.h"
#include "inspection/ReferenceGraph.h"
#include "records/MetaInfoKeys.h"
#include "storage/Schema.h"

namespace VEKWrapper {

namespace {

// Matches the rows in which the product is the referencing side, so references that other products
// hold to it are not touched.
ColumnMap heldReferences(const Product& product) {
  return ColumnMap{{columns::kReferencingSapCode, product.sapCode},
                   {columns::kReferencingProductVersion, product.version},
                   {columns::kReferencingProcessorFamily, product.familyText}};
}

int32_t deleteRows(VEKDBCommunicator& communicator, const ColumnMap& conditions,
                   const char* table) {
  // The delete itself only tells success or failure; the result code comes from the communicator
  // afterwards.
  return InspectionConnection::of(communicator).deleteRecordWithMapFromTable(conditions, table)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

// In the library's order: the meta-information, the references it holds, then the row it is
// found by.
int32_t deleteProductRows(VEKDBCommunicator& communicator, const Product& product) {
  int32_t result =
      deleteRows(communicator, productConditions(product), schema::kProductInstallationMetaInfo);
  if (result == VEKDB_OK) {
    result = deleteRows(communicator, heldReferences(product), schema::kProductReferenceInfo);
  }
  if (result == VEKDB_OK) {
    result = deleteRows(communicator, productConditions(product), schema::kProductInstallationInfo);
  }
  return result;
}

// Every user of `used` but `product`, as the graph names them.
bool usedByAnother(const ReferenceGraph& graph, ReferenceGraph::Id used, const Product& product) {
  // kNone stands for a product the graph does not hold, which therefore has no users to ask for.
  if (used == ReferenceGraph::kNone) return false;
  for (const ReferenceGraph::Edge& user : graph.users(used)) {
    if (graph.product(user.product) != product) return true;
  }
  return false;
}

}  // namespace

int32_t removeByStoredText(VEKDBCommunicator& communicator, const Product& product) {
  ReferenceGraph graph;
  int32_t result = graph.load(communicator);
  if (result != VEKDB_OK) return result;
  const ReferenceGraph::Id id = graph.find(product);
  // A product the graph does not hold counts as removed already: success, with nothing deleted.
  if (id == ReferenceGraph::kNone) return VEKDB_OK;

  // What only it uses goes as the library's removal would take it along.
  for (const ReferenceGraph::Edge& edge : graph.uses(id)) {
    const Product& used = graph.product(edge.product);
    if (!used.knownFamily() || usedByAnother(graph, edge.product, product)) continue;
    std::string latest;
    result = communicator.getProductMetaInfo(used.sapCode.c_str(), used.version.c_str(),
                                             used.family, kLatestInstalledVersionKey, latest);
    if (result != VEKDB_OK && result != VEKDB_NOT_FOUND) return result;
    // Without a stored latest version, or with an empty one, the referenced version itself is
    // removed.
    if (latest.empty()) latest = used.version;
    // The version to be removed can differ from the referenced one. If the product references 1.0
    // while the latest is 1.2, and another product uses 1.2, neither is removed here.
    if (latest != used.version &&
        usedByAnother(graph, graph.find(Product::withFamily(used.sapCode, latest, used.family)),
                      product)) {
      continue;
    }
    result = communicator.deleteTopLevelProduct(used.sapCode.c_str(), latest.c_str(), used.family);
    if (result != VEKDB_OK) return result;
  }

  // Its packages, each package's row last.
  for (const char* table : {schema::kPackageInstallationMetaInfo, schema::kPackageReferenceInfo,
                            schema::kPackageInstallationInfo}) {
    result = deleteRows(communicator, productConditions(product), table);
    if (result != VEKDB_OK) return result;
  }
  // The meta values have to be read before the final call, which deletes the rows they come from.
  std::vector<std::pair<std::string, std::string>> meta;
  result = metaValues(communicator, product, meta);
  if (result != VEKDB_OK) return result;
  for (const auto& [key, value] : meta) {
    // The key's value is the base version, whose rows share this product's code and family text;
    // an empty value names no version and is passed over.
    if (key != kBaseVersionKey || value.empty()) continue;
    result = deleteProductRows(communicator,
                               Product::withFamilyText(product.sapCode, value, product.familyText));
    if (result != VEKDB_OK) return result;
  }
  return deleteProductRows(communicator, product);
}

}  // namespace VEKWrapper
