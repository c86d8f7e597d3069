/*
 * Turns the CODE, VERSION and FAMILY words of a command line into one installed product, or
 * reports why that is not possible. productPattern must run first: it splits the words into a
 * ProductPattern without reading the database. resolveProduct then asks for the exact row if the
 * pattern is complete, and otherwise, or if that row is absent, filters the sorted list of
 * installed products. When either returns false, the message has already been reported and
 * `status` holds the exit code, so the caller just returns it.
 */
#include "ProductArguments.h"

#include <algorithm>

#include "LetterCase.h"
#include "Suggestion.h"

namespace vekdb_tool {

namespace {

// Messages name this many products at most; JSON documents list them all.
constexpr std::size_t kMaxNamed = 10;

// By the family the word names, for products of a known family; without a FAMILY, any product.
bool matches(const ProductPattern& pattern, const Product& product) {
  // A missing version matches every version. A FAMILY word that could not be parsed leaves
  // `pattern.family` empty while givesFamily() is true, so nothing matches here and the row is
  // left to matchesStoredText.
  return product.sapCode == pattern.sapCode &&
         (!pattern.version || product.version == *pattern.version) &&
         (!pattern.givesFamily() ||
          (pattern.family && product.knownFamily() && product.family == *pattern.family));
}

// By the stored family text itself, for products whose text names no family.
bool matchesStoredText(const ProductPattern& pattern, const Product& product) {
  // The text is compared exactly, letter case included. Products of a known family are excluded,
  // so this match cannot add a second name for a row that matches() handles.
  return !product.knownFamily() && product.sapCode == pattern.sapCode &&
         (!pattern.version || product.version == *pattern.version) &&
         product.familyText == pattern.familyWord.value_or("");
}

std::vector<std::string> namesOf(const std::vector<ProductRow>& rows) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < rows.size() && i < kMaxNamed; ++i) {
    names.push_back(productText(rows[i].product));
  }
  // The remainder is one extra entry at the end: 12 rows give ten names and "2 more".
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

// Installed products, sorted; false after reporting a failed read.
bool installedRows(Context& context, Database& database, std::vector<ProductRow>& rows,
                   int& status) {
  const int32_t result = database.installedProducts(rows);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the installed products");
    return false;
  }
  // Sorting here gives the candidate lists, in messages and in JSON, the same order on each run.
  sortProducts(rows);
  return true;
}

int badFamily(Context& context, const std::string& word) {
  return context.reporter.usage("bad family '" + word + "': use " + kFamilyWords);
}

std::string commandName(const Context& context) {
  // The command pointer may be null, so a general phrase stands in for its name.
  return context.options.command != nullptr ? context.options.command->name : "this command";
}

}  // namespace

std::string ProductPattern::text() const {
  std::string out = sapCode;
  if (version) out += " " + *version;
  // A parsed family wins over the typed word, so the message shows the stored spelling; the word
  // itself appears only when it could not be parsed.
  if (family) {
    out += std::string(" ") + VEKWrapper::processorFamilyText(*family);
  } else if (familyWord) {
    out += " " + *familyWord;
  }
  return out;
}

void sortProducts(std::vector<ProductRow>& rows) {
  // Rows whose products compare equal keep the order in which they were read.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ProductRow& a, const ProductRow& b) { return a.product < b.product; });
}

bool productPattern(Context& context, std::size_t first, std::size_t count, ProductPattern& pattern,
                    int& status, Families families) {
  const auto& arguments = context.options.arguments;
  // Starting from an empty pattern keeps a version or family from an earlier use out of this one.
  // The caller guarantees that `first` and the `count` words from it lie within the arguments, at
  // least one of them; there is no check here.
  pattern = ProductPattern{};
  pattern.sapCode = arguments[first];
  if (count >= 2) pattern.version = arguments[first + 1];
  if (count < 3) return true;
  pattern.familyWord = arguments[first + 2];
  ProcessorFamily family = FamilyNotGiven;
  // With kAnyStoredText an unparsed word passes and leaves `family` empty. The pattern is then not
  // complete(), which sends resolveProduct past the single-row lookup to the search by stored
  // text.
  if (parseFamily(arguments[first + 2], family)) {
    pattern.family = family;
  } else if (families == Families::kKnown) {
    status = badFamily(context, arguments[first + 2]);
    return false;
  }
  return true;
}

bool resolveProduct(Context& context, Database& database, const ProductPattern& pattern,
                    Product& product, int& status, Families families) {
  // Not finding the row is no failure yet: the search below may still match the word as a stored
  // text or supply near candidates. `product` has been overwritten by then, so callers must not
  // use it after false.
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
  // A FAMILY names a product of no family by its stored text only when no product of a known
  // family answers to the word: x64 is the 64-bit family first.
  if (found.empty() && pattern.givesFamily()) {
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                 [&](const ProductRow& row) { return matchesStoredText(pattern, row.product); });
  }
  // Neither a family nor the stored text of an installed row, so the word itself is reported as
  // wrong, before any near products are suggested.
  if (found.empty() && pattern.givesFamily() && !pattern.family) {
    status = badFamily(context, *pattern.familyWord);
    return false;
  }
  if (found.size() == 1) {
    product = found.front().product;
    // A single match is not enough for kKnown commands, which hand the family to the library as an
    // enum value; a row whose text names no family has none to give.
    if (product.knownFamily() || families == Families::kAnyStoredText) return true;
    status = context.reporter.failWith(
        VEKDB_NOT_FOUND,
        productText(product) + " has a family text that names no family, which " +
            commandName(context) +
            " cannot ask the library about (show, tree, why, history and remove take it)",
        candidatesJson(found));
    return false;
  }
  if (found.empty()) {
    // The same code in another version or family, or the same letters in another case.
    std::vector<ProductRow> near;
    // Only the code is compared, ignoring case, so "app 2.0" can bring up an installed "APP 1.0".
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
  // Several matches are a usage error rather than a guess. The message asks for what is still
  // open: if "APP 1.0" is installed in two families it asks for the FAMILY, while a bare "APP"
  // needs both VERSION and FAMILY.
  status = context.reporter.usageWith(
      pattern.text() + " names " + std::to_string(found.size()) + " installed products (" + names +
          "); give " + (pattern.version ? "its FAMILY" : "its VERSION and FAMILY"),
      candidatesJson(found));
  return false;
}

}  // namespace vekdb_tool
