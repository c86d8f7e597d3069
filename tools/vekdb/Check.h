// What is wrong with an installation database: every problem the check looks for, found
// through the library's own reads and the graph of products, with nothing written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"

namespace vekdb_tool {

// The kinds of problems, in the order the check looks for them and reports them.
inline constexpr std::array<const char*, 8> kProblemKinds = {
    "integrity",            // the engine's integrity check found damage
    "schema",               // the stored schema version or compatibility version is not current
    "unknown-family",       // an installed product's family text names no family
    "dangling-reference",   // a reference from or to a product that is not installed
    "missing-version",      // LatestInstalledVersion or BaseVersion names a version not installed
    "missing-install-dir",  // the recorded install directory does not exist
    "stray-package",        // a package or package reference of a product not installed
    "unreachable",          // installed, but no top-level product reaches it
};

struct Problem {
  std::size_t kind;                // index into kProblemKinds
  std::optional<Product> product;  // the product the problem is about, if any
  std::string message;             // what is wrong, without the product's name
};

// Runs every check on the open database. VEKDB_OK when the check completed, with `problems`
// (empty for a sound database) in the order of their kinds; otherwise the code of the read that
// failed, and `problems` holds what was found before it.
int32_t checkDatabase(Database& database, std::vector<Problem>& problems);

}  // namespace vekdb_tool
