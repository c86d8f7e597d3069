#include "records/RecordFilter.h"

#include <cstring>

namespace VEKWrapper {

namespace {
constexpr const char* kFamily32BitText = "32Bit";
constexpr const char* kFamily64BitText = "64Bit";

// Calls `add(column, value)` for every given field of the filter.
template <typename Add>
void forEachCondition(const RecordFilter& filter, Add add) {
  const auto text = [&](const char* column, const char* value) {
    if (value != nullptr) add(column, value);
  };
  const auto family = [&](const char* column, ProcessorFamily value) {
    if (isGivenFamily(value)) add(column, processorFamilyText(value));
  };
  // In byte order of the column names, so that conditions are added at their end.
  text(columns::kKey, filter.key);
  text(columns::kPackageName, filter.packageName);
  text(columns::kPackageVersion, filter.packageVersion);
  family(columns::kProcessorFamily, filter.processorFamily);
  text(columns::kProductVersion, filter.productVersion);
  family(columns::kReferencingProcessorFamily, filter.referencingProcessorFamily);
  text(columns::kReferencingProductVersion, filter.referencingProductVersion);
  text(columns::kReferencingSapCode, filter.referencingSapCode);
  text(columns::kSapCode, filter.sapCode);
}

// The nine fields above, which the conditions must have room for.
static_assert(ColumnConditions::kCapacity >= 9);
}  // namespace

const char* processorFamilyText(ProcessorFamily family) {
  switch (family) {
    case Family32Bit:
      return kFamily32BitText;
    case Family64Bit:
      return kFamily64BitText;
    default:
      return "";
  }
}

ProcessorFamily processorFamilyFromText(const char* text) {
  if (text == nullptr) return FamilyNotGiven;
  if (std::strcmp(text, kFamily32BitText) == 0) return Family32Bit;
  if (std::strcmp(text, kFamily64BitText) == 0) return Family64Bit;
  return FamilyNotGiven;
}

ColumnMap makeFilterMap(const RecordFilter& filter) {
  ColumnMap map;
  forEachCondition(filter,
                   [&](const char* column, const char* value) { map.emplace(column, value); });
  return map;
}

ColumnConditions makeFilterConditions(const RecordFilter& filter) {
  ColumnConditions conditions;
  forEachCondition(filter, [&](const char* column, const char* value) {
    (void)conditions.add(column, value);  // never full: there is room for every field
  });
  return conditions;
}

}  // namespace VEKWrapper
