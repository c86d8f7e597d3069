/*
 * Reads product rows and their meta-information through the connection's map-based select, turning
 * a Product into equality conditions and result cells back into Products. A failed select returns
 * the communicator's code, while a select that matches nothing still succeeds, and only productRow
 * turns that into VEKDB_NOT_FOUND. Cells are read by position, so the column list given to each
 * ResultRows fixes what the indexes below it mean.
 */
#include "inspection/ProductReads.h"

#include "inspection/InspectionConnection.h"
#include "inspection/InspectionQueries.h"
#include "records/RecordFilter.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"

namespace VEKWrapper {

ColumnMap productConditions(const Product& product) {
  // The library's filter leaves a family it does not know out of its conditions, which would
  // match every family's rows: such a product is named by its stored text instead.
  if (!product.knownFamily()) {
    return ColumnMap{{columns::kSapCode, product.sapCode},
                     {columns::kProductVersion, product.version},
                     {columns::kProcessorFamily, product.familyText}};
  }
  // The filter borrows the product's texts through c_str(), so the product must stay unchanged
  // until makeFilterMap has run.
  RecordFilter filter;
  filter.sapCode = product.sapCode.c_str();
  filter.productVersion = product.version.c_str();
  filter.processorFamily = product.family;
  return makeFilterMap(filter);
}

// `row` is written only on VEKDB_OK; on any other code it keeps what the caller had in it.
int32_t productRow(VEKDBCommunicator& communicator, const Product& product, ProductRow& row) {
  ResultRows rows({columns::kStatus});
  if (!InspectionConnection::of(communicator)
           .getRowsWithMapInTable(productConditions(product), schema::kProductInstallationInfo,
                                  rows)) {
    return communicator.failedStatementResult();
  }
  if (rows.rowCount() == 0) return VEKDB_NOT_FOUND;
  row.product = product;
  row.status = rows.cell(0, 0);
  return VEKDB_OK;
}

int32_t metaValues(VEKDBCommunicator& communicator, const Product& product,
                   std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  ResultRows rows({columns::kKey, columns::kValue});
  if (!InspectionConnection::of(communicator)
           .getRowsWithMapInTable(productConditions(product), schema::kProductInstallationMetaInfo,
                                  rows)) {
    return communicator.failedStatementResult();
  }
  for (int32_t i = 0; i < rows.rowCount(); ++i) out.emplace_back(rows.cell(i, 0), rows.cell(i, 1));
  return VEKDB_OK;
}

int32_t installedProducts(VEKDBCommunicator& communicator, std::vector<ProductRow>& out) {
  out.clear();
  ResultRows rows(
      {columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily, columns::kStatus});
  // An empty map sets no condition, so the select covers the whole table.
  if (!InspectionConnection::of(communicator)
           .getRowsWithMapInTable(ColumnMap{}, schema::kProductInstallationInfo, rows)) {
    return communicator.failedStatementResult();
  }
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    out.push_back({Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2)),
                   rows.cell(i, 3)});
  }
  return VEKDB_OK;
}

int32_t valuesOfKey(VEKDBCommunicator& communicator, const std::string& key,
                    std::map<Product, std::string>& out) {
  out.clear();
  ResultRows rows(
      {columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily, columns::kValue});
  if (!InspectionConnection::of(communicator)
           .getRowsWithMapInTable(ColumnMap{{columns::kKey, key}},
                                  schema::kProductInstallationMetaInfo, rows)) {
    return communicator.failedStatementResult();
  }
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    // emplace keeps the first value when several rows read as the same product; later ones are
    // dropped.
    out.emplace(Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2)),
                rows.cell(i, 3));
  }
  return VEKDB_OK;
}

// Tries the keyed lookup first and scans the rows with non-text keys only when that finds nothing.
// On a failure `found` is false, so the result code must be checked before it.
int32_t productRowReadAs(VEKDBCommunicator& communicator, const Product& product, bool& found) {
  ProductRow row;
  int32_t result = productRow(communicator, product, row);
  found = result == VEKDB_OK;
  // VEKDB_NOT_FOUND is no failure here: it leads on to the scan below.
  if (result != VEKDB_OK && result != VEKDB_NOT_FOUND) return result;
  if (found) return VEKDB_OK;
  ResultRows rows({});
  result = productRowsWithNonTextKeys(communicator, rows);
  if (result != VEKDB_OK) return result;
  // Compared here on the texts the cells read as, because in SQL a NULL cell equals nothing. The
  // cells must come as code, version and family.
  for (int32_t i = 0; i < rows.rowCount() && !found; ++i) {
    found = rows.cell(i, 0) == product.sapCode && rows.cell(i, 1) == product.version &&
            rows.cell(i, 2) == product.familyText;
  }
  return VEKDB_OK;
}

}  // namespace VEKWrapper
