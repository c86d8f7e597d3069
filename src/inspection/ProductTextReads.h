// The reads of a product whose family text names no family beyond its row and meta-information
// (ProductReads.h): its install directory, packages and references. The library's queries cannot
// name such a product (their conditions leave the family out, and would find every family's
// rows): its rows are read here by its three stored texts, as the engine compares them. Each
// returns a VEKDB_* result code and changes nothing; a read that finds nothing gives VEKDB_OK with
// an empty list unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspection/ProductReads.h"

namespace VEKWrapper {

// A product named by a reference row, with the row's Type.
struct ReferenceRow {
  Product product;
  std::string type;
};

struct PackageRow {
  std::string name;
  std::string version;
};

// The stored install directory; VEKDB_NOT_FOUND when none is stored.
int32_t installDirByTexts(VEKDBCommunicator& communicator, const Product& product,
                          std::string& path);
int32_t packagesByTexts(VEKDBCommunicator& communicator, const Product& product,
                        std::vector<PackageRow>& out);
// The reference rows that hold the product's texts: as the user (`uses`), or as the product
// used, each naming the product at its other end.
int32_t referencesByTexts(VEKDBCommunicator& communicator, const Product& product, bool uses,
                          std::vector<ReferenceRow>& out);

}  // namespace VEKWrapper
