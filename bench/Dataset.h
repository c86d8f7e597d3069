// Installation databases generated for the benchmarks: products with meta-information and
// packages, a reference graph among them, and a product with a tree of dependencies below it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vekdb_bench {

struct Product {
  std::string sapCode;
  std::string version;
  int32_t family;  // 0 for "32Bit", 1 for "64Bit"
};

struct Dataset {
  std::filesystem::path commonFiles;  // the folder the library is pointed at
  std::string databasePath;           // commonFiles/Zarbo/vorn/qzvek.db
  std::vector<Product> products;
  std::size_t topLevelCount = 0;
};

// Where the library looks for the database under a common-files folder.
std::string databasePathUnder(const std::filesystem::path& commonFiles);

// A database of the current layout holding `productCount` products, each with three
// meta-information values (one of them an install directory that exists) and two packages.
// About a third of the products are used by others: product i with i % 3 == 1 is used by
// product i - 1, and when i % 6 == 1 also by product i + 1.
Dataset makeProductDatabase(const std::filesystem::path& commonFiles, int productCount,
                            const std::string& installDir);

// Adds the 64-bit product "TREE" 1.0 and `dependencyCount` products below it, each used only by
// its parent in a tree of fan-out three, all with meta-information and packages like the rest.
void addDependencyTree(const std::string& databasePath, int dependencyCount,
                       const std::string& installDir);

// Adds the 64-bit products "CYCLEA" 1.0 and "CYCLEB" 1.0, each used by the other and by nothing
// else: orphans that autoremove removes and that check reports as unreachable.
void addOrphanCycle(const std::string& databasePath, const std::string& installDir);

// Number of rows in each table of the installation database, in table order.
std::vector<int64_t> tableRowCounts(const std::string& databasePath);

}  // namespace vekdb_bench
