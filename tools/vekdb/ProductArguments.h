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
  // The FAMILY word as typed, also when it names no family: a damaged row's family text (say
  // "amd64") names its product by that text alone, and one that reads as a family word ("x64")
  // still does when no product of that family is installed.
  std::optional<std::string> familyWord;

  bool complete() const { return version.has_value() && family.has_value(); }
  bool givesFamily() const { return familyWord.has_value(); }
  // As the user gave it, the family spelled as stored: "APP", "APP 1.0", "APP 1.0 64Bit".
  std::string text() const;
};

// Which products a command can work on: those of a family the library knows, or also those whose
// stored family text names none (the commands that read the rows by their texts).
enum class Families { kKnown, kAnyStoredText };

// Reads `count` arguments (1 to 3) from `first` on. A FAMILY that is no family word is refused
// at once for kKnown, and kept as typed for kAnyStoredText (resolveProduct refuses it when no
// installed product's row holds it).
bool productPattern(Context& context, std::size_t first, std::size_t count, ProductPattern& pattern,
                    int& status, Families families = Families::kKnown);

// The installed product the pattern names; false after reporting that none or several are, or
// that the one it names has a family text that the command cannot work with.
bool resolveProduct(Context& context, Database& database, const ProductPattern& pattern,
                    Product& product, int& status, Families families = Families::kKnown);

// Installed products of a known family sorted by code, version and family.
void sortProducts(std::vector<ProductRow>& rows);

}  // namespace vekdb_tool
