// What is wrong with an installation database: every problem the check looks for, found
// through the library's own reads and the reference graph in one read snapshot, with nothing
// written. A file is clean only when the library and the tool can read and remove in it: every
// table and column they read is there as a table, every trigger and view another program added
// still compiles, and every key cell holds text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inspection/ProductDetails.h"
#include "inspection/ProductText.h"
#include "inspection/ReferenceGraph.h"

namespace VEKWrapper {

class VEKDBCommunicator;

// The kinds of problems, in the order the check looks for them and reports them.
inline constexpr std::array<const char*, 14> kProblemKinds = {
    "integrity",            // the engine's integrity check found damage
    "schema",               // the stored schema version or compatibility version is not current
    "older-layout",         // the file is of an older layout, checked through an up-to-date copy
    "missing-table",        // a table is gone, or something other than a table has its name
    "missing-column",       // a table lacks a column that is read
    "broken-trigger",       // a trigger no longer compiles, so the statements it fires on fail
    "broken-view",          // a view no longer compiles
    "non-text-key",         // a key cell holds a BLOB, a number, NULL or a NUL character, which
                            // no query matches
    "unknown-family",       // an installed product's family text names no family
    "dangling-reference",   // a reference from or to a product that is not installed
    "missing-version",      // LatestInstalledVersion or BaseVersion names a version not installed
    "missing-install-dir",  // the recorded install directory does not exist
    "stray-package",        // a package or package reference of a product not installed
    "unreachable",          // installed, but no top-level product reaches it
};

struct Problem {
  std::size_t kind;                 // index into kProblemKinds
  std::optional<Product> product;   // the product the problem is about, if any
  std::string message;              // what is wrong, without the product's name
  std::vector<std::string> tables;  // the tables it is in, for problems of the file's tables
  // The product at the other end: the one used or using it (dangling-reference), the version
  // named (missing-version), the product of no family that keeps it (unreachable).
  std::optional<Product> related;
};

// What a caller that answers more than the check read already, inside the read transaction the
// check then runs in, so that one answer reads it once: the graph, and the products' details (of
// which the check looks at the install directories). What is not given the check reads itself.
struct CheckReads {
  const ReferenceGraph* graph = nullptr;
  const std::map<Product, ProductDetails>* details = nullptr;
};

// Runs every check on the open database, inside one read transaction. VEKDB_OK when the check
// completed, with `problems` (empty for a sound database) in the order of their kinds;
// otherwise the code of the read that failed, and `problems` holds what was found before it.
// A table or column that is missing ends the check after the file's layout: what needs it
// cannot be read. Damage that ends the engine's integrity report part-way is reported as far as
// the report went, and the check goes on as far as the damage lets it read; it then gives the
// code of that failure, never VEKDB_OK. `olderLayout`, when given, is the layout version of the
// file that the open database is a copy of, brought up to date to be read (0: no version
// recorded); the file is then reported as of an older layout.
int32_t checkDatabase(VEKDBCommunicator& communicator, std::vector<Problem>& problems,
                      std::optional<int32_t> olderLayout = std::nullopt,
                      const CheckReads& reads = {});

// Opens the file at `path` for checkDatabase alone, after the communicator's own open refused it
// as damaged (VEKDB_CORRUPT): read-only, without the step that brings a layout up to date, and
// reading the schema as it stands, so that the check can say what is damaged as far as the
// engine can read. VEKDB_OK, or the code of the open that failed.
int32_t openPastDamage(VEKDBCommunicator& communicator, const std::string& path);

}  // namespace VEKWrapper
