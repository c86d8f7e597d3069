/*
 * Looks up a product's install directory, packages and references by its key texts. Each function
 * clears its output, builds conditions, runs the shared select and copies cells out by position,
 * so a failed select leaves the output empty. Rows that belong to the product are found through
 * productConditions, and rows in which it is the referencing side through the conditions built
 * here.
 */
#include "inspection/ProductTextReads.h"

#include "inspection/InspectionConnection.h"
#include "records/MetaInfoKeys.h"
#include "records/RecordFilter.h"
#include "storage/Schema.h"

namespace VEKWrapper {

namespace {

// Uses the family text as stored, whether or not it names a known family.
ColumnMap referencingTextConditions(const Product& product) {
  return ColumnMap{{columns::kReferencingSapCode, product.sapCode},
                   {columns::kReferencingProductVersion, product.version},
                   {columns::kReferencingProcessorFamily, product.familyText}};
}

// The rows of `table` that meet the conditions, as the engine compares them.
int32_t select(VEKDBCommunicator& communicator, const ColumnMap& conditions, const char* table,
               ResultRows& rows) {
  return InspectionConnection::of(communicator).getRowsWithMapInTable(conditions, table, rows)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace

int32_t installDirByTexts(VEKDBCommunicator& communicator, const Product& product,
                          std::string& path) {
  path.clear();
  ColumnMap conditions = productConditions(product);
  // Narrows the product's meta-information rows to the one key that holds the directory.
  conditions.emplace(columns::kKey, kInstallDirKey);
  ResultRows rows({columns::kValue});
  const int32_t result =
      select(communicator, conditions, schema::kProductInstallationMetaInfo, rows);
  if (result != VEKDB_OK) return result;
  // No row gives VEKDB_NOT_FOUND, whereas a row with an empty value gives VEKDB_OK and an empty
  // path.
  if (rows.rowCount() == 0) return VEKDB_NOT_FOUND;
  path = rows.cell(0, 0);
  return VEKDB_OK;
}

int32_t packagesByTexts(VEKDBCommunicator& communicator, const Product& product,
                        std::vector<PackageRow>& out) {
  out.clear();
  ResultRows rows({columns::kPackageName, columns::kPackageVersion});
  const int32_t result =
      select(communicator, productConditions(product), schema::kPackageInstallationInfo, rows);
  if (result != VEKDB_OK) return result;
  for (int32_t i = 0; i < rows.rowCount(); ++i) out.push_back({rows.cell(i, 0), rows.cell(i, 1)});
  return VEKDB_OK;
}

// With `uses` true, gives the products this one refers to; with false, those that refer to it. If
// A references B, asking for A with true yields B, and asking for B with false yields A.
int32_t referencesByTexts(VEKDBCommunicator& communicator, const Product& product, bool uses,
                          std::vector<ReferenceRow>& out) {
  out.clear();
  // The columns selected are the opposite side from the one the conditions fix, so each row names
  // the other product. Both lists keep the same order, with the type last, so one loop serves both
  // directions.
  ResultRows rows(uses ? std::vector<std::string>{columns::kSapCode, columns::kProductVersion,
                                                  columns::kProcessorFamily, columns::kType}
                       : std::vector<std::string>{
                             columns::kReferencingSapCode, columns::kReferencingProductVersion,
                             columns::kReferencingProcessorFamily, columns::kType});
  const int32_t result =
      select(communicator, uses ? referencingTextConditions(product) : productConditions(product),
             schema::kProductReferenceInfo, rows);
  if (result != VEKDB_OK) return result;
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    out.push_back({Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2)),
                   rows.cell(i, 3)});
  }
  return VEKDB_OK;
}

}  // namespace VEKWrapper
