// How the inspection core names a product in messages and tables.
#pragma once

#include <string>

#include "records/Product.h"

namespace VEKWrapper {

// "ABC 1.0 64Bit"; "?" for an empty family text.
std::string productText(const Product& product);

}  // namespace VEKWrapper
