// Everything the benchmarks share, made once at start-up: the generated databases and the
// statements the library was seen to issue on them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Dataset.h"

namespace vekdb_bench {

inline constexpr int kProductCounts[] = {100, 1000, 10000};
inline constexpr int kTreeSizes[] = {10, 100};
inline constexpr int kMemoryLookups = 10000;
// The database a session's open and close is measured on, and the one the instructions of
// every comparison are counted on.
inline constexpr int kSessionProductCount = 1000;
inline constexpr int kCountedProductCount = 1000;
// The sizes the tool runs on as a process.
inline constexpr int kToolProductCounts[] = {10000, 100000};

// What the library ran for one product database.
struct ProductStatements {
  std::vector<std::string> metaLookups;        // one per product, in product order
  std::vector<std::string> installDirLookups;  // one per product, in product order
  std::vector<std::string> listing;            // one whole vekDbGetAllTopLevelProducts
};

struct DependencyTree {
  std::string templatePath;                 // the database before the removal
  std::vector<std::string> openStatements;  // a writable session's open
  std::vector<std::string> removal;         // one vekDbDeleteTopLevelProduct of "TREE"
  std::size_t removedProducts = 0;
};

struct Environment {
  std::filesystem::path root;
  std::string installDir;
  std::map<int, Dataset> datasets;
  std::map<int, ProductStatements> statements;      // for the datasets the library is measured on
  std::vector<std::string> readOnlyOpenStatements;  // on the kSessionProductCount database
  std::vector<std::string> writableOpenStatements;
  std::map<int, DependencyTree> trees;
  // Per tool size, the file the tool runs on: the dataset's products and an orphan cycle.
  std::map<int, std::string> toolDatabases;
  // The folder whose database each removal iteration replaces with a fresh copy.
  std::filesystem::path scratchCommonFiles;
  std::string scratchDatabasePath;
};

// What to generate: the databases the library is measured on (its statements recorded on
// each), the removal trees, and the tool's databases (copies of the measured ones where the
// sizes meet; the larger ones are generated for the tool alone).
struct EnvironmentPlan {
  std::vector<int> productCounts;
  bool removalTrees = true;
  bool toolDatabases = true;
};

// Everything the timed benchmarks use.
EnvironmentPlan benchmarkPlan();

// Generates the data under `root` (an empty folder) and records the library's statements on it;
// checks on the way that the baselines compute what the library computes. Throws on failure.
Environment prepareEnvironment(const std::filesystem::path& root, const EnvironmentPlan& plan);

// The list of top-level products the engine computes in one statement, the engine's limit for
// the listing; the same rows and order as the library's list.
inline constexpr const char* kTopLevelInOneStatement =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, Status FROM product_installation_info AS p "
    "WHERE ProcessorFamily IN ('32Bit', '64Bit') AND NOT EXISTS (SELECT 1 FROM "
    "product_reference_info AS r WHERE r.SAPCode == p.SAPCode AND r.ProductVersion == "
    "p.ProductVersion AND r.ProcessorFamily == p.ProcessorFamily)";

// The library's meta lookup with its four values bound instead of written in: key, family,
// version, product code.
inline constexpr const char* kMetaLookupPrepared =
    "SELECT  Value  FROM product_installation_meta_info WHERE Key == ?1 AND ProcessorFamily == ?2 "
    "AND ProductVersion == ?3 AND SAPCode == ?4";

// The library's reference query of the listing with its three values bound: family, version,
// product code.
inline constexpr const char* kReferencesPrepared =
    "SELECT  ReferencingSAPCode, ReferencingProductVersion, ReferencingProcessorFamily, Type  FROM "
    "product_reference_info WHERE ProcessorFamily == ?1 AND ProductVersion == ?2 AND SAPCode == ?3";

const char* familyText(int32_t family);

}  // namespace vekdb_bench
