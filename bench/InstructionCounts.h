// Instructions counted with callgrind for the overhead comparisons: the program
// vekdb_bench_count runs each side of each comparison under callgrind and has a profile written
// for it, named "vekdb <benchmark name> <calls>"; the benchmark reads them back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vekdb_bench {

// Where a library call's own instructions go, each group by the functions that do its work.
struct CostGroup {
  const char* label;
  std::vector<const char*> functionPrefixes;  // demangled names, matched from their start
};
const std::vector<CostGroup>& costGroups();

// The name of the dump a counted run of `calls` calls of a benchmark asks callgrind for.
std::string countedDumpName(const std::string& benchmark, int calls);

struct CountedBenchmark {
  double perCall = 0;                // instructions per call, in user space
  std::vector<double> groupPerCall;  // per cost group, in the order of costGroups()
};

// The counted benchmarks found in the profiles in `folder`, by benchmark name
// ("meta/library/1000"). False, with `error` set, when a profile cannot be read or none is there.
bool readInstructionCounts(const std::filesystem::path& folder,
                           std::map<std::string, CountedBenchmark>& counts, std::string& error);

}  // namespace vekdb_bench
