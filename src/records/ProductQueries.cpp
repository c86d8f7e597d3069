// Questions about one product: a meta-information value, its install directory, its packages, the
// products it uses and the products that use it.
#include <string>
#include <utility>
#include <vector>

#include "api/ResultCodes.h"
#include "platform/Platform.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace VEKWrapper {

using VAVORadid::logNarrow;

// Hands out the value of the first row that matches product and key. `value` is written only on
// VEKDB_OK; after a refused argument, a failed query or no match it keeps what the caller had in
// it, so the result code has to be looked at first.
int32_t VEKDBCommunicator::getProductMetaInfo(const char* sapCode, const char* version,
                                              ProcessorFamily processorFamily, const char* key,
                                              std::string& value) {
  if (sapCode == nullptr || version == nullptr || !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }
  RecordFilter filter = productFilter(sapCode, version, processorFamily);
  filter.key = key;
  static constexpr const char* kColumns[1] = {columns::kValue};
  FirstCell first(columns::kValue);
  if (!connection_.selectWithConditions(makeFilterConditions(filter),
                                        schema::kProductInstallationMetaInfo, kColumns, 1,
                                        keepFirstCell, &first)) {
    // Asked once and kept, so that the log line and the caller get the same code.
    const int32_t result = failedStatementResult();
    logNarrow(logSink_,
              "Error in getting product install status for sapCode='%s' and version='%s'. "
              "Error Code: %d",
              sapCode, version, result);
    return result;
  }
  // The flag decides, not the text, so an empty text alone is not mistaken for a missing row.
  if (!first.found) return VEKDB_NOT_FOUND;
  value = std::move(first.text);
  return VEKDB_OK;
}

// Succeeds only if the path is recorded and also exists on disk. `stored` separates the two ways
// to get VEKDB_NOT_FOUND: true means a path is recorded but nothing was found there, and `dir`
// still holds it; false means that no path was read.
int32_t VEKDBCommunicator::getProductInstallDir(const char* sapCode, const char* version,
                                                ProcessorFamily processorFamily, std::string& dir,
                                                bool* stored) {
  const int32_t result = getProductMetaInfo(sapCode, version, processorFamily, kInstallDirKey, dir);
  // Set ahead of the early return, so that it is filled in on failures too.
  if (stored != nullptr) *stored = result == VEKDB_OK;
  if (result != VEKDB_OK) return result;
  // An empty stored path fails the existence test too. A directory that could not be tested
  // for want of memory is not known to be missing, and its path is no answer either.
  widePathScratch_.clear();
  const VAVORadid::Outcome converted =
      VAVORadid::StringUtils::utf8ToUtf16(dir.c_str(), widePathScratch_);
  if (converted.isOutOfMemory()) {
    dir.clear();
    return VEKDB_OUT_OF_MEMORY;
  }
  // A path that could not be converted for a reason other than memory is reported like a missing
  // directory.
  return converted && platform::pathFileExists(widePathScratch_.c_str()) ? VEKDB_OK
                                                                         : VEKDB_NOT_FOUND;
}

// The answer is issued from the session's own blocks and so stays with the session. The removal
// calls installedPackages with a local container instead, to release its lists as soon as it has
// looked at them.
int32_t VEKDBCommunicator::getInstalledPackages(const char* sapCode, const char* version,
                                                ProcessorFamily processorFamily,
                                                ProductPackages** outPackages) {
  return installedPackages(issuedBlocks_, sapCode, version, processorFamily, outPackages);
}

int32_t VEKDBCommunicator::installedPackages(VAVORadid::IssuedBlocks& blocks, const char* sapCode,
                                             const char* version, ProcessorFamily processorFamily,
                                             ProductPackages** outPackages) {
  // Arguments are not refused here as in the other queries: a null code or version goes to the
  // filter as it is, and shows as empty text in the record.
  const RecordFilter filter = productFilter(sapCode, version, processorFamily);
  ResultRows rows({columns::kPackageName, columns::kPackageVersion});
  if (!connection_.getRowsWithConditionsInTable(makeFilterConditions(filter),
                                                schema::kPackageInstallationInfo, rows)) {
    const int32_t result = failedStatementResult();
    logNarrow(logSink_,
              "Error in getting installed product list for sapCode='%s' and version='%s and "
              "processor family='%s''. Error Code: %d",
              sapCode, version, processorFamilyText(processorFamily), result);
    return result;
  }
  // Tested before anything is issued, so a product without packages costs no blocks and leaves
  // `outPackages` untouched.
  if (rows.rowCount() == 0) return VEKDB_NOT_FOUND;

  const int32_t count = rows.rowCount();
  // `rows` ends with this call, so everything the record points to is issued from `blocks`: the
  // texts, the pointer array and each entry. They share one owner and go together when it is
  // cleared; no part is to be freed by itself.
  auto* record = blocks.issue<ProductPackages>();
  record->sapCode = blocks.issueText(sapCode != nullptr ? sapCode : "");
  record->productVersion = blocks.issueText(version != nullptr ? version : "");
  record->processorFamily = processorFamily;
  record->packageCount = count;
  record->packages = blocks.issueArray<PackageEntry*>(count);
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = blocks.issue<PackageEntry>();
    entry->packageName = blocks.issueText(rows.cell(i, 0));
    entry->packageVersion = blocks.issueText(rows.cell(i, 1));
    record->packages[i] = entry;
  }
  *outPackages = record;
  return VEKDB_OK;
}

// Serves both directions of a reference; only the filter and the columns differ. If A uses B, the
// row holds A in the referencing columns and B in the plain ones: dependentProducts(A) filters on
// the former and reads B, referencingProducts(B) filters on the latter and reads A. `columnNames`
// must give code, version, family and type in that order, and `failureFormat` must take two
// strings and an integer.
int32_t VEKDBCommunicator::listReferences(VAVORadid::IssuedBlocks& blocks,
                                          const RecordFilter& filter,
                                          const char* const columnNames[4],
                                          const char* failureFormat, const char* sapCode,
                                          const char* version, ProductReference*** outProducts,
                                          int32_t** outCount) {
  const ColumnConditions conditions = makeFilterConditions(filter);
  const auto failed = [&] {
    const int32_t result = failedStatementResult();
    logNarrow(logSink_, failureFormat, sapCode, version, result);
    return result;
  };
  // One null pointer is enough to choose the counting form. Only referencingProducts lets a null
  // get this far.
  if (outProducts == nullptr || outCount == nullptr) {
    // The listing asks this once per installed product and needs only whether a row came:
    // the rows are counted, not copied.
    int64_t found = 0;
    if (!connection_.selectWithConditions(conditions, schema::kProductReferenceInfo, columnNames, 4,
                                          tallyRow, &found)) {
      return failed();
    }
    return found == 0 ? VEKDB_NOT_FOUND : VEKDB_OK;
  }
  ResultRows rows({columnNames[0], columnNames[1], columnNames[2], columnNames[3]});
  if (!connection_.getRowsWithConditionsInTable(conditions, schema::kProductReferenceInfo, rows)) {
    return failed();
  }
  // The out pointers are still unset at this point, so callers may read them only after VEKDB_OK.
  if (rows.rowCount() == 0) return VEKDB_NOT_FOUND;

  const int32_t count = rows.rowCount();
  // The count gets a block of its own because the caller receives a pointer to it; it lives
  // exactly as long as the list it belongs to.
  auto* countBlock = blocks.issue<int32_t>();
  *countBlock = count;
  *outCount = countBlock;
  auto* list = blocks.issueArray<ProductReference*>(count);
  *outProducts = list;
  for (int32_t i = 0; i < count; ++i) {
    auto* reference = blocks.issue<ProductReference>();
    reference->sapCode = blocks.issueText(rows.cell(i, 0));
    reference->productVersion = blocks.issueText(rows.cell(i, 1));
    // A text that names no known family does not drop the entry. The removal then has its query
    // about such a product refused with VEKDB_INVALID_ARGUMENT, and leaves that product alone.
    reference->processorFamily = processorFamilyFromText(rows.cell(i, 2).c_str());
    reference->type = blocks.issueText(rows.cell(i, 3));
    list[i] = reference;
  }
  return VEKDB_OK;
}

int32_t VEKDBCommunicator::getDependentProducts(const char* sapCode, const char* version,
                                                ProcessorFamily processorFamily,
                                                ProductReference*** outProducts,
                                                int32_t** outCount) {
  return dependentProducts(issuedBlocks_, sapCode, version, processorFamily, outProducts, outCount);
}

// Lists the products that this one uses. Null out pointers are refused, so a caller that gets
// VEKDB_OK has a list of at least one entry and its count.
int32_t VEKDBCommunicator::dependentProducts(VAVORadid::IssuedBlocks& blocks, const char* sapCode,
                                             const char* version, ProcessorFamily processorFamily,
                                             ProductReference*** outProducts, int32_t** outCount) {
  if (sapCode == nullptr || version == nullptr || outProducts == nullptr || outCount == nullptr ||
      !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }
  const RecordFilter filter = referencingProductFilter(sapCode, version, processorFamily);
  static constexpr const char* kColumns[4] = {columns::kSapCode, columns::kProductVersion,
                                              columns::kProcessorFamily, columns::kType};
  return listReferences(
      blocks, filter, kColumns,
      "Error in getting product dependent product list for product='%s' and version='%s'. "
      "Error Code: %d",
      sapCode, version, outProducts, outCount);
}

int32_t VEKDBCommunicator::getReferencingProducts(const char* sapCode, const char* version,
                                                  ProcessorFamily processorFamily,
                                                  ProductReference*** outProducts,
                                                  int32_t** outCount) {
  // Checked here because referencingProducts takes null pointers for a different question, and
  // would answer VEKDB_OK without a list.
  if (outProducts == nullptr || outCount == nullptr) return VEKDB_INVALID_ARGUMENT;
  return referencingProducts(issuedBlocks_, sapCode, version, processorFamily, outProducts,
                             outCount);
}

// Lists the products that use this one. With a null out pointer it only tells whether there is
// one: VEKDB_OK for at least one, VEKDB_NOT_FOUND for none, and nothing is issued.
int32_t VEKDBCommunicator::referencingProducts(VAVORadid::IssuedBlocks& blocks, const char* sapCode,
                                               const char* version, ProcessorFamily processorFamily,
                                               ProductReference*** outProducts,
                                               int32_t** outCount) {
  if (sapCode == nullptr || version == nullptr || !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }
  // This product is the used side of the reference, so it is matched against the plain key columns
  // and the users are read from the referencing ones.
  const RecordFilter filter = productFilter(sapCode, version, processorFamily);
  static constexpr const char* kColumns[4] = {columns::kReferencingSapCode,
                                              columns::kReferencingProductVersion,
                                              columns::kReferencingProcessorFamily, columns::kType};
  return listReferences(
      blocks, filter, kColumns,
      "Error in getting product reference product list for product='%s' and version='%s'. "
      "Error Code: %d",
      sapCode, version, outProducts, outCount);
}

}  // namespace VEKWrapper
