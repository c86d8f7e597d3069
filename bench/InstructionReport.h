// The instruction side of the report: the counted ratios of the overhead comparisons and what
// the library's own instructions are spent on.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "InstructionCounts.h"

namespace vekdb_bench {

// Library over bare instructions per call of "<operation>/.../<size>", when both were counted.
std::optional<double> countedRatio(const std::map<std::string, CountedBenchmark>& instructions,
                                   const std::string& operation, const std::string& size);

// The table of instructions per call, library and bare, and the library's own share by group.
void printInstructionTable(const std::map<std::string, CountedBenchmark>& instructions);

}  // namespace vekdb_bench
