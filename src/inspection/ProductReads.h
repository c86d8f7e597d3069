// The reads the tool makes of products beyond the library's six functions: one product's row and
// meta-information, every product row, and every product's value of one key, each in one
// select. Each returns a VEKDB_* result code and changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "inspection/ProductText.h"
#include "storage/ColumnMap.h"

namespace VEKWrapper {

class VEKDBCommunicator;

struct ProductRow {
  Product product;
  std::string status;
};

// The conditions that name the product's rows: its code, version and family, or, for a family
// text that names no family, that text as stored.
ColumnMap productConditions(const Product& product);

// The product's row; VEKDB_NOT_FOUND when it is not installed.
int32_t productRow(VEKDBCommunicator& communicator, const Product& product, ProductRow& row);
// Every meta-information key and value of the product, and no other product's, in the order
// stored.
int32_t metaValues(VEKDBCommunicator& communicator, const Product& product,
                   std::vector<std::pair<std::string, std::string>>& out);
// Every product row, in the order the table gives them, key texts as stored.
int32_t installedProducts(VEKDBCommunicator& communicator, std::vector<ProductRow>& out);
// Whether the product still has a row as the listing reads rows: one its key texts find, or one
// whose cells hold a BLOB or NULL that reads as those texts, which no removal can reach.
int32_t productRowReadAs(VEKDBCommunicator& communicator, const Product& product, bool& found);
// Every product's value of one meta-information key.
int32_t valuesOfKey(VEKDBCommunicator& communicator, const std::string& key,
                    std::map<Product, std::string>& out);

}  // namespace VEKWrapper
