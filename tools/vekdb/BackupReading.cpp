#include "BackupReading.h"

#include <algorithm>
#include <functional>

#include "TemporaryFolder.h"
#include "inspection/DatabaseBackup.h"
#include "records/VEKDBCommunicator.h"

namespace vekdb_tool {

namespace {

int32_t productsOf(Database& database, std::vector<Product>& products) {
  std::vector<ProductRow> rows;
  const int32_t result = database.installedProducts(rows);
  products.clear();
  for (const ProductRow& row : rows) products.push_back(row.product);
  std::sort(products.begin(), products.end());
  return result;
}

// The products of a private copy that `copy` writes into the path it is given; the copy is
// opened for writing, and so brought up to date, whatever layout it has.
int32_t productsOfCopy(const std::function<int32_t(const std::string&)>& copy,
                       const std::string& path, std::vector<Product>& products,
                       std::string& message) {
  TemporaryFolder folder;
  std::string copyPath;
  if (!folder.create() || !folder.databaseFile(VEKWrapper::kDatabaseFileName, copyPath)) {
    message = "cannot make a temporary folder to read " + path;
    return VEKDB_IO_ERROR;
  }
  int32_t result = copy(copyPath);
  if (result != VEKDB_OK) {
    message = "cannot read " + path;
    return result;
  }
  Database database;
  result = database.open(copyPath, true, message);
  return result == VEKDB_OK ? productsOf(database, products) : result;
}

}  // namespace

int32_t productsOfFile(const std::string& path, std::vector<Product>& products,
                       std::string& message) {
  Database database;
  int32_t result = database.open(path, false, message);
  if (result == VEKDB_OK) return productsOf(database, products);
  if (result != VEKDB_PERMISSION_DENIED) return result;
  // An older layout: read on a copy that the writable open brings up to date.
  return productsOfCopy(
      [&](const std::string& copyPath) { return VEKWrapper::backUpDatabaseFile(path, copyPath); },
      path, products, message);
}

int32_t productsOfHeld(Database& held, std::vector<Product>& products, std::string& message) {
  return productsOfCopy([&](const std::string& copyPath) { return held.copyTo(copyPath); },
                        held.path(), products, message);
}

std::vector<Product> productsMissingFrom(const std::vector<Product>& from,
                                         const std::vector<Product>& other) {
  std::vector<Product> missing;
  std::set_difference(from.begin(), from.end(), other.begin(), other.end(),
                      std::back_inserter(missing));
  return missing;
}

}  // namespace vekdb_tool
