#include "ProductArguments.h"

#include <algorithm>

#include "LetterCase.h"
#include "Suggestion.h"

namespace vekdb_tool {

namespace {

// Messages name this many products at most; JSON documents list them all.
constexpr std::size_t kMaxNamed = 10;

bool matches(const ProductPattern& pattern, const Product& product) {
  return product.sapCode == pattern.sapCode &&
         (!pattern.version || product.version == *pattern.version) &&
         (!pattern.family || product.family == *pattern.family);
}

std::vector<std::string> namesOf(const std::vector<ProductRow>& rows) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < rows.size() && i < kMaxNamed; ++i) {
    names.push_back(productText(rows[i].product));
  }
  if (rows.size() > kMaxNamed) names.push_back(std::to_string(rows.size() - kMaxNamed) + " more");
  return names;
}

Json candidatesJson(const std::vector<ProductRow>& rows) {
  Json list = Json::array();
  for (const ProductRow& row : rows) {
    Json entry = productJson(row.product);
    entry["status"] = statusJson(row.status);
    list.push_back(std::move(entry));
  }
  return Json{{"candidates", std::move(list)}};
}

// Installed products of a known family, sorted; false after reporting a failed read.
bool installedRows(Context& context, Database& database, std::vector<ProductRow>& rows,
                   int& status) {
  const int32_t result = database.installedProducts(rows);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the installed products");
    return false;
  }
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const ProductRow& row) { return !row.product.knownFamily(); }),
             rows.end());
  sortProducts(rows);
  return true;
}

}  // namespace

std::string ProductPattern::text() const {
  std::string out = sapCode;
  if (version) out += " " + *version;
  if (family) out += std::string(" ") + VEKWrapper::processorFamilyText(*family);
  return out;
}

void sortProducts(std::vector<ProductRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ProductRow& a, const ProductRow& b) { return a.product < b.product; });
}

bool productPattern(Context& context, std::size_t first, std::size_t count, ProductPattern& pattern,
                    int& status) {
  const auto& arguments = context.options.arguments;
  pattern = ProductPattern{arguments[first], std::nullopt, std::nullopt};
  if (count >= 2) pattern.version = arguments[first + 1];
  if (count < 3) return true;
  ProcessorFamily family = FamilyNotGiven;
  if (!parseFamily(arguments[first + 2], family)) {
    status =
        context.reporter.usage("bad family '" + arguments[first + 2] + "': use " + kFamilyWords);
    return false;
  }
  pattern.family = family;
  return true;
}

bool resolveProduct(Context& context, Database& database, const ProductPattern& pattern,
                    Product& product, int& status) {
  if (pattern.complete()) {
    // The usual case asks for the one row only.
    product = Product::withFamily(pattern.sapCode, *pattern.version, *pattern.family);
    bool installed = false;
    const int32_t result = database.isInstalled(product, installed);
    if (result != VEKDB_OK) {
      status = context.reporter.fail(result, "cannot read " + productText(product));
      return false;
    }
    if (installed) return true;
  }
  std::vector<ProductRow> rows;
  if (!installedRows(context, database, rows, status)) return false;
  std::vector<ProductRow> found;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
               [&](const ProductRow& row) { return matches(pattern, row.product); });
  if (found.size() == 1) {
    product = found.front().product;
    return true;
  }
  if (found.empty()) {
    // The same code in another version or family, or the same letters in another case.
    std::vector<ProductRow> near;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(near), [&](const ProductRow& row) {
      return equalIgnoringCase(row.product.sapCode, pattern.sapCode);
    });
    status = context.reporter.failWith(VEKDB_NOT_FOUND,
                                       "no product " + pattern.text() + didYouMean(namesOf(near)),
                                       candidatesJson(near));
    return false;
  }
  std::string names;
  for (const std::string& name : namesOf(found)) names += (names.empty() ? "" : ", ") + name;
  status = context.reporter.usageWith(
      pattern.text() + " names " + std::to_string(found.size()) + " installed products (" + names +
          "); give " + (pattern.version ? "its FAMILY" : "its VERSION and FAMILY"),
      candidatesJson(found));
  return false;
}

}  // namespace vekdb_tool
