/*
 * Looks up pairs of counted benchmarks, a library run and its bare counterpart, and turns them
 * into ratios and a printed table. Both entry points build the map key from operation, variant and
 * size, so a name spelled differently by the counting side shows up as missing rather than as an
 * error. The table splits the library's count over the groups of costGroups(), whose order the
 * stored group costs follow.
 */
#include "InstructionReport.h"

#include <cstdio>
#include <vector>

#include "Environment.h"
#include "ReportTable.h"

namespace vekdb_bench {

namespace {

const CountedBenchmark* findCounted(const std::map<std::string, CountedBenchmark>& instructions,
                                    const std::string& name) {
  const auto found = instructions.find(name);
  return found == instructions.end() ? nullptr : &found->second;
}

// The count followed by its percentage of the whole: 1234 of 5000 gives "1,234 24.7%". A whole of
// zero prints 0.0% instead of dividing by it.
std::string share(double part, double whole) {
  char text[48];
  std::snprintf(text, sizeof text, "%s %4.1f%%", formatCount(part).c_str(),
                whole > 0 ? part / whole * 100 : 0.0);
  return text;
}

}  // namespace

std::optional<double> countedRatio(const std::map<std::string, CountedBenchmark>& instructions,
                                   const std::string& operation, const std::string& size) {
  const CountedBenchmark* library = findCounted(instructions, operation + "/library/" + size);
  const CountedBenchmark* bare = findCounted(instructions, operation + "/bare_exec/" + size);
  if (library == nullptr || bare == nullptr) return std::nullopt;
  return ratio(library->perCall, bare->perCall);
}

void printInstructionTable(const std::map<std::string, CountedBenchmark>& instructions) {
  const std::string counted = std::to_string(kCountedProductCount);
  // Sessions are told apart by how they are opened, so their size part is a mode and not a product
  // count.
  const struct {
    const char* label;
    const char* operation;
    std::string size;
  } rows[] = {
      {"meta lookup", "meta", counted},
      {"install dir lookup", "install_dir", counted},
      {"top-level listing", "listing", counted},
      {"session open+close", "session", "read_only"},
      {"session open+close", "session", "writable"},
  };
  const auto& groups = costGroups();
  std::printf(
      "\n== instructions per call in user space, counted with callgrind on the same calls and "
      "data (%s products);\n   the library's own is library - bare exec; each group is its "
      "functions' inclusive count, and its share of the library's\n",
      formatCount(kCountedProductCount).c_str());
  std::printf("%-19s %9s %11s %11s %9s %10s", "operation", "size", "library", "bare exec",
              "lib/bare", "own");
  for (const CostGroup& group : groups) std::printf(" %19s", group.label);
  std::printf(" %10s\n", "rest of own");
  for (const auto& row : rows) {
    const CountedBenchmark* library =
        findCounted(instructions, row.operation + ("/library/" + row.size));
    const CountedBenchmark* bare =
        findCounted(instructions, row.operation + ("/bare_exec/" + row.size));
    if (library == nullptr || bare == nullptr) {
      std::printf("%-19s %9s %11s\n", row.label, row.size.c_str(), "not counted");
      continue;
    }
    const double own = library->perCall - bare->perCall;
    std::printf("%-19s %9s %11s %11s %9s %10s", row.label, row.size.c_str(),
                formatCount(library->perCall).c_str(), formatCount(bare->perCall).c_str(),
                formatRatio(ratio(library->perCall, bare->perCall)).c_str(),
                formatCount(own).c_str());
    double grouped = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      // A benchmark with fewer stored costs than there are groups counts zero for the rest, which
      // keeps the columns aligned.
      const double part = g < library->groupPerCall.size() ? library->groupPerCall[g] : 0;
      grouped += part;
      std::printf(" %19s", share(part, library->perCall).c_str());
    }
    // With 1,500 for the library, 1,000 bare and groups of 300 in all, own is 500 and the rest
    // 200. The rest turns negative when the groups add up to more than own.
    std::printf(" %10s\n", formatCount(own - grouped).c_str());
  }
}

}  // namespace vekdb_bench
