// The products a command line names: CODE VERSION FAMILY, or CODE alone or CODE VERSION when that
// names exactly one installed product. Several candidates are listed (status 2); a product that
// is not installed is reported with the nearest installed ones (status 3).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"

namespace vekdb_tool {

struct ProductPattern {
  std::string sapCode;
  std::optional<std::string> version;
  std::optional<ProcessorFamily> family;  // given only with a version

  bool complete() const { return version.has_value() && family.has_value(); }
  // As the user gave it, the family spelled as stored: "APP", "APP 1.0", "APP 1.0 64Bit".
  std::string text() const;
};

// Reads `count` arguments (1 to 3) from `first` on; false after reporting a bad family.
bool productPattern(Context& context, std::size_t first, std::size_t count, ProductPattern& pattern,
                    int& status);

// The installed product the pattern names; false after reporting that none or several are.
bool resolveProduct(Context& context, Database& database, const ProductPattern& pattern,
                    Product& product, int& status);

// Installed products of a known family sorted by code, version and family.
void sortProducts(std::vector<ProductRow>& rows);

}  // namespace vekdb_tool
