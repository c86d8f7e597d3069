// The removal of a product whose family text names no family, which the library's removal
// refuses (its conditions would leave the family out and match every family's rows): the same
// steps, with the product's own rows named by its three stored texts. What only it uses goes by
// the library's own removal, at the version that removal would take (the latest installed one,
// unless another product uses that), then its packages, its base version's rows, and its own
// rows, the row in product_installation_info last.
#pragma once

#include <cstdint>

#include "inspection/ProductText.h"

namespace VEKWrapper {

class VEKDBCommunicator;

// VEKDB_OK, or the code of the first statement that failed (the caller's transaction undoes
// what ran before it).
int32_t removeByStoredText(VEKDBCommunicator& communicator, const Product& product);

}  // namespace VEKWrapper
