#include "records/RecordFilter.h"

#include <cstring>

namespace VEKWrapper {

namespace {
constexpr const char* kFamily32BitText = "32Bit";
constexpr const char* kFamily64BitText = "64Bit";

void addText(ColumnMap& map, const char* column, const char* value) {
  if (value != nullptr) map.emplace(column, value);
}

void addFamily(ColumnMap& map, const char* column, ProcessorFamily family) {
  if (isGivenFamily(family)) map.emplace(column, processorFamilyText(family));
}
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
  addText(map, columns::kSapCode, filter.sapCode);
  addText(map, columns::kProductVersion, filter.productVersion);
  addFamily(map, columns::kProcessorFamily, filter.processorFamily);
  addText(map, columns::kPackageName, filter.packageName);
  addText(map, columns::kPackageVersion, filter.packageVersion);
  addText(map, columns::kKey, filter.key);
  addText(map, columns::kReferencingSapCode, filter.referencingSapCode);
  addText(map, columns::kReferencingProductVersion, filter.referencingProductVersion);
  addFamily(map, columns::kReferencingProcessorFamily, filter.referencingProcessorFamily);
  return map;
}

}  // namespace VEKWrapper
