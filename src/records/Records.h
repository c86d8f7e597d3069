// The plain records in which the communicator's list queries hand out results. Callers read
// them; every field is 32 bits wide on the 32-bit build. Texts are NUL-terminated UTF-8.
#pragma once

#include <cstdint>

#include "vekdb.h"

namespace VEKWrapper {

// One product named by a row of product_reference_info.
struct ProductReference {
  const char* sapCode;
  const char* productVersion;
  ProcessorFamily processorFamily;  // FamilyNotGiven when the stored text names no family
  const char* type;
};

struct PackageEntry {
  const char* packageName;
  const char* packageVersion;
};

// The installed packages of one product.
struct ProductPackages {
  const char* sapCode;
  const char* productVersion;
  ProcessorFamily processorFamily;
  PackageEntry** packages;  // packageCount entries, in the order the engine delivered them
  int32_t packageCount;     // at least 1
};

}  // namespace VEKWrapper
