/*
 * Builds product keys from a family or from a family text, and orders and compares them. The
 * family value takes no part in comparisons, so two different unknown texts stay two keys even
 * where both are taken for the same family.
 */
#include "records/Product.h"

#include <tuple>

namespace VEKWrapper {

Product Product::withFamily(std::string sapCode, std::string version, ProcessorFamily family) {
  return Product{std::move(sapCode), std::move(version), family, processorFamilyText(family)};
}

Product Product::withFamilyText(std::string sapCode, std::string version, std::string text) {
  // Worked out first, because the return moves `text` away.
  const ProcessorFamily family = processorFamilyFromText(text.c_str());
  return Product{std::move(sapCode), std::move(version), family, std::move(text)};
}

bool Product::operator<(const Product& other) const {
  return std::tie(sapCode, version, familyText) <
         std::tie(other.sapCode, other.version, other.familyText);
}

bool Product::operator==(const Product& other) const {
  return sapCode == other.sapCode && version == other.version && familyText == other.familyText;
}

}  // namespace VEKWrapper
