/*
 * Collects a name, an install directory, a newest install time and a total package size for each
 * product into one map keyed by product. Each read adds to its entry through operator[], so a
 * product appears once any read has something for it, and fields nothing was found for stay empty.
 * A read that fails ends productDetails with its code, and the map keeps what earlier reads put
 * there.
 */
#include "inspection/ProductDetails.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "inspection/InspectionConnection.h"
#include "inspection/InspectionQueries.h"
#include "inspection/ProductReads.h"
#include "inspection/ReadSnapshot.h"
#include "records/MetaInfoKeys.h"
#include "storage/RowHandlers.h"

namespace VEKWrapper {

namespace {

// The newest time is the largest TimeOfAction as the engine compares the stored values; nothing
// here parses it as a date.
constexpr const char* kSelectInstallTimes =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, max(TimeOfAction) AS TimeOfAction FROM "
    "user_action_info "
    "WHERE lower(Action) = 'install' GROUP BY SAPCode, ProductVersion, ProcessorFamily";
// A package's Size, for the packages the product has rows for, compared as the library's
// equality conditions compare keys.
constexpr const char* kSelectPackageSizes =
    "SELECT p.SAPCode, p.ProductVersion, p.ProcessorFamily, m.Value FROM "
    "package_installation_info AS p JOIN package_installation_meta_info AS m ON m.SAPCode = "
    "p.SAPCode AND m.ProductVersion = p.ProductVersion AND m.ProcessorFamily = p.ProcessorFamily "
    "AND m.PackageName = p.PackageName AND m.PackageVersion = p.PackageVersion AND m.Key = 'Size'";

// The query call only tells success from failure, so the code is fetched from the communicator
// straight after it.
int32_t select(VEKDBCommunicator& communicator, const char* sql, ResultRows& rows) {
  return InspectionConnection::of(communicator).executeQuery(sql, appendResultRow, &rows)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

// Relies on both queries above selecting code, version and family as their first three columns, in
// that order.
Product productAt(const ResultRows& rows, int32_t row) {
  return Product::withFamilyText(rows.cell(row, 0), rows.cell(row, 1), rows.cell(row, 2));
}

// A cell's text, NULL read as the empty text, as result rows read it.
std::string textOf(const char* value) { return value != nullptr ? value : ""; }

// A size as installers write it: decimal digits alone, which fit.
std::optional<uint64_t> wholeNumber(const std::string& text) {
  // The empty text needs its own test, since the search finds no wrong character in it. "-1" and "
  // 7" are refused here because strtoull would accept both.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // strtoull sets errno on overflow but does not reset it on success, so a stale ERANGE would
  // reject a good number.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<uint64_t>(value);
}

}  // namespace

int32_t installDirDetails(VEKDBCommunicator& communicator, std::map<Product, ProductDetails>& out) {
  // The handler captures nothing and gets the map through the untyped argument, so the cast must
  // match the type of `out` passed below.
  const RowHandler addInstallDir = [](void* argument, int count, char** values, char**) {
    if (count != kInstallDirValues) return 0;
    auto& details = *static_cast<std::map<Product, ProductDetails>*>(argument);
    details[Product::withFamilyText(textOf(values[0]), textOf(values[1]), textOf(values[2]))]
        .installDir = textOf(values[3]);
    return 0;
  };
  // `out` is not cleared here: entries already in it stay, and only their installDir is
  // overwritten.
  return eachInstallDir(communicator, addInstallDir, &out);
}

int32_t productDetails(VEKDBCommunicator& communicator, std::map<Product, ProductDetails>& out) {
  out.clear();
  // Must stay in scope until the last select, or the four reads could see different states of the
  // file.
  const ReadSnapshot snapshot(communicator);
  if (snapshot.result() != VEKDB_OK) return snapshot.result();
  int32_t result = installDirDetails(communicator, out);
  if (result != VEKDB_OK) return result;
  std::map<Product, std::string> names;
  result = valuesOfKey(communicator, kMetaInfoKeyTexts[MetaInfoKeyName], names);
  if (result != VEKDB_OK) return result;
  for (auto& [product, name] : names) out[product].name = std::move(name);

  ResultRows times({"SAPCode", "ProductVersion", "ProcessorFamily", "TimeOfAction"});
  result = select(communicator, kSelectInstallTimes, times);
  if (result != VEKDB_OK) return result;
  for (int32_t i = 0; i < times.rowCount(); ++i)
    out[productAt(times, i)].installedAt = times.cell(i, 3);

  ResultRows sizes({"SAPCode", "ProductVersion", "ProcessorFamily", "Value"});
  result = select(communicator, kSelectPackageSizes, sizes);
  if (result != VEKDB_OK) return result;
  for (int32_t i = 0; i < sizes.rowCount(); ++i) {
    const std::optional<uint64_t> size = wholeNumber(sizes.cell(i, 3));
    // Skipped before the map is touched, so an unreadable size neither creates an entry nor turns
    // a missing total into 0.
    if (!size) continue;
    std::optional<uint64_t>& total = out[productAt(sizes, i)].size;
    // Sizes 100 and 50 give 0 + 100, then 100 + 50 = 150. The limit is tested by subtraction,
    // which cannot overflow itself.
    const uint64_t sum = total.value_or(0);
    // Held at the largest value rather than wrapped round: no real size comes near it.
    total = sum > UINT64_MAX - *size ? UINT64_MAX : sum + *size;
  }
  return VEKDB_OK;
}

}  // namespace VEKWrapper
