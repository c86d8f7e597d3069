// Listing the top-level products: the installed products that no reference row names.
#include <vector>

#include "api/ResultCodes.h"
#include "records/TopLevelRule.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"
#include "util/Log.h"

namespace VEKWrapper {

int32_t VEKDBCommunicator::getAllTopLevelProducts(TopLevelProduct*** outProducts,
                                                  int32_t** outCount) {
  if (outProducts == nullptr || outCount == nullptr) return VEKDB_INVALID_ARGUMENT;

  enum Column { kSap, kVersion, kFamily, kStatusColumn };
  ResultRows rows(
      {columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily, columns::kStatus});
  if (!connection_.getRowsWithMapInTable(ColumnMap{}, schema::kProductInstallationInfo, rows)) {
    const int32_t result = failedStatementResult();
    VAVORadid::logNarrow(logSink_, "Error in getting installed product list. Error Code: ?%d",
                         result);
    return result;
  }
  if (rows.rowCount() == 0) return VEKDB_NOT_FOUND;

  // A row whose family text names no family is never asked about. Any failure of a reference
  // query ends the listing: a list without the product it could not ask about would look
  // complete to the caller.
  std::vector<int32_t> topLevelRows;
  for (int32_t row = 0; row < rows.rowCount(); ++row) {
    const ProcessorFamily family = processorFamilyFromText(rows.cell(row, kFamily).c_str());
    bool namedAsUsed = false;
    if (isGivenFamily(family)) {
      const int32_t result =
          referencingProducts(issuedBlocks_, rows.cell(row, kSap).c_str(),
                              rows.cell(row, kVersion).c_str(), family, nullptr, nullptr);
      if (result != VEKDB_OK && result != VEKDB_NOT_FOUND) return result;
      namedAsUsed = result == VEKDB_OK;
    }
    if (isTopLevelProduct(family, namedAsUsed)) topLevelRows.push_back(row);
  }
  if (topLevelRows.empty()) return VEKDB_NOT_FOUND;

  const auto n = static_cast<int32_t>(topLevelRows.size());
  auto* countBlock = issuedBlocks_.issue<int32_t>();
  *countBlock = n;
  auto* list = issuedBlocks_.issueArray<TopLevelProduct*>(topLevelRows.size());
  for (int32_t k = 0; k < n; ++k) {
    const int32_t row = topLevelRows[k];
    auto* product = issuedBlocks_.issue<TopLevelProduct>();
    product->sapCode = issuedBlocks_.issueText(rows.cell(row, kSap));
    product->productVersion = issuedBlocks_.issueText(rows.cell(row, kVersion));
    product->processorFamily = processorFamilyFromText(rows.cell(row, kFamily).c_str());
    product->status = issuedBlocks_.issueText(rows.cell(row, kStatusColumn));
    list[k] = product;
  }
  *outCount = countBlock;
  *outProducts = list;
  return VEKDB_OK;
}

}  // namespace VEKWrapper
