// The installed products of a database file that the tool only looks at (a backup, or the file
// a backup would replace), read as it stands: a file of an older layout, which a read-only open
// refuses, is read through a private copy brought up to date, so that the file itself never
// changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Database.h"

namespace vekdb_tool {

// The products of the file at `path`, sorted; VEKDB_OK, or a VEKDB_* code with `message`.
int32_t productsOfFile(const std::string& path, std::vector<Product>& products,
                       std::string& message);

// The products of a database the tool holds (Database::openHeld), which no other connection can
// read meanwhile: read on a private copy made through its own connection, so that the file stays
// as it is, of an older layout too.
int32_t productsOfHeld(Database& held, std::vector<Product>& products, std::string& message);

// The products in `from` that `other` lacks, in order; both sorted.
std::vector<Product> productsMissingFrom(const std::vector<Product>& from,
                                         const std::vector<Product>& other);

}  // namespace vekdb_tool
