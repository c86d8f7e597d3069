// The key fields that name records, and the equality conditions made from them.
#pragma once

#include <string>

#include "storage/ColumnConditions.h"
#include "storage/ColumnMap.h"
#include "vekdb.h"

namespace VEKWrapper {

// "32Bit" for 0, "64Bit" for 1, the empty text for every other value.
const char* processorFamilyText(ProcessorFamily family);

// 0 for exactly "32Bit", 1 for exactly "64Bit", FamilyNotGiven for every other text.
ProcessorFamily processorFamilyFromText(const char* text);

// Whether a value names a family; read as unsigned, so negative values name none.
inline bool isGivenFamily(ProcessorFamily family) { return static_cast<uint32_t>(family) <= 1; }

// Column names of the key fields.
namespace columns {
inline constexpr const char* kSapCode = "SAPCode";
inline constexpr const char* kProductVersion = "ProductVersion";
inline constexpr const char* kProcessorFamily = "ProcessorFamily";
inline constexpr const char* kPackageName = "PackageName";
inline constexpr const char* kPackageVersion = "PackageVersion";
inline constexpr const char* kKey = "Key";
inline constexpr const char* kReferencingSapCode = "ReferencingSAPCode";
inline constexpr const char* kReferencingProductVersion = "ReferencingProductVersion";
inline constexpr const char* kReferencingProcessorFamily = "ReferencingProcessorFamily";
inline constexpr const char* kValue = "Value";
inline constexpr const char* kStatus = "Status";
inline constexpr const char* kType = "Type";
inline constexpr const char* kAction = "Action";
inline constexpr const char* kTimeOfAction = "TimeOfAction";
}  // namespace columns

// Nine optional fields; texts are borrowed for the call, null when not given; a family is not
// given unless it is 0 or 1.
struct RecordFilter {
  const char* sapCode = nullptr;
  const char* productVersion = nullptr;
  ProcessorFamily processorFamily = FamilyNotGiven;
  const char* packageName = nullptr;
  const char* packageVersion = nullptr;
  const char* key = nullptr;
  const char* referencingSapCode = nullptr;
  const char* referencingProductVersion = nullptr;
  ProcessorFamily referencingProcessorFamily = FamilyNotGiven;
};

// A product named by its key fields.
inline RecordFilter productFilter(const char* sapCode, const char* version,
                                  ProcessorFamily family) {
  RecordFilter filter;
  filter.sapCode = sapCode;
  filter.productVersion = version;
  filter.processorFamily = family;
  return filter;
}

// A product named as the one that holds references.
inline RecordFilter referencingProductFilter(const char* sapCode, const char* version,
                                             ProcessorFamily family) {
  RecordFilter filter;
  filter.referencingSapCode = sapCode;
  filter.referencingProductVersion = version;
  filter.referencingProcessorFamily = family;
  return filter;
}

// One equality condition per given field, ordered by column name.
ColumnMap makeFilterMap(const RecordFilter& filter);

// The same conditions, borrowing the filter's texts: for the queries and deletes, which run
// once per product.
ColumnConditions makeFilterConditions(const RecordFilter& filter);

}  // namespace VEKWrapper
