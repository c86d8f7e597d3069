// Deleting the rows of a product, of one of its packages, and of one reference. Each delete
// takes effect when it runs; the first one that fails ends the operation.
#include "api/ResultCodes.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"

namespace VEKWrapper {

int32_t VEKDBCommunicator::deleteWithFilter(const RecordFilter& filter, const char* table) {
  if (connection_.deleteRecordWithConditionsFromTable(makeFilterConditions(filter), table)) {
    return VEKDB_OK;
  }
  return failedStatementResult();
}

int32_t VEKDBCommunicator::deleteProductRecords(const char* sapCode, const char* version,
                                                ProcessorFamily processorFamily) {
  if (sapCode == nullptr || version == nullptr || !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }
  const RecordFilter product = productFilter(sapCode, version, processorFamily);
  const RecordFilter heldReferences = referencingProductFilter(sapCode, version, processorFamily);

  // The product's own row goes last: it is what the listing and a removal find the product by,
  // so a removal cut short (a kill, a full disk) leaves the product findable and a later removal
  // deletes the rest, instead of leaving meta-information and references behind for good.
  int32_t result = deleteWithFilter(product, schema::kProductInstallationMetaInfo);
  if (result == VEKDB_OK) result = deleteWithFilter(heldReferences, schema::kProductReferenceInfo);
  if (result == VEKDB_OK) result = deleteWithFilter(product, schema::kProductInstallationInfo);
  return result;
}

int32_t VEKDBCommunicator::deletePackageRecords(const char* sapCode, const char* version,
                                                ProcessorFamily processorFamily,
                                                const char* packageName,
                                                const char* packageVersion) {
  if (sapCode == nullptr || version == nullptr || packageName == nullptr ||
      packageVersion == nullptr || !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }
  RecordFilter package = productFilter(sapCode, version, processorFamily);
  package.packageName = packageName;
  package.packageVersion = packageVersion;

  // Likewise the package's row goes last: a removal finds the packages by it.
  int32_t result = deleteWithFilter(package, schema::kPackageInstallationMetaInfo);
  if (result == VEKDB_OK) result = deleteWithFilter(package, schema::kPackageReferenceInfo);
  if (result == VEKDB_OK) result = deleteWithFilter(package, schema::kPackageInstallationInfo);
  return result;
}

int32_t VEKDBCommunicator::deleteProductReference(const char* referencingSapCode,
                                                  const char* referencingVersion,
                                                  ProcessorFamily referencingProcessorFamily,
                                                  const char* sapCode, const char* version,
                                                  ProcessorFamily processorFamily) {
  if (referencingSapCode == nullptr || referencingVersion == nullptr || sapCode == nullptr ||
      version == nullptr || !isGivenFamily(referencingProcessorFamily) ||
      !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }
  RecordFilter reference = productFilter(sapCode, version, processorFamily);
  reference.referencingSapCode = referencingSapCode;
  reference.referencingProductVersion = referencingVersion;
  reference.referencingProcessorFamily = referencingProcessorFamily;
  return deleteWithFilter(reference, schema::kProductReferenceInfo);
}

}  // namespace VEKWrapper
