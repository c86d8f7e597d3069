// Counts the instructions of both sides of each overhead comparison, run under callgrind:
//   valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no
//            --callgrind-out-file=DIR/callgrind.out.%p vekdb_bench_count
// (scripts/bench runs it so). The databases are generated and the library's statements
// recorded before instrumenting starts; then each side runs its calls once to warm the engine's
// cache and its own buffers, and again while callgrind collects, and the profile of that second
// round is written under the benchmark's name, for vekdb_bench --instructions=DIR to read.
// Instructions cannot be moved by the load of other processes on the machine, as time is.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "Comparisons.h"
#include "Environment.h"
#include "Fixtures.h"
#include "InstructionCounts.h"

namespace vekdb_bench {

namespace {

// Calls per side: every product looked up once, a few whole listings, a hundred sessions.
int callsFor(Comparison comparison) {
  switch (comparison) {
    case Comparison::kMeta:
    case Comparison::kInstallDir:
      return kCountedProductCount;
    case Comparison::kListing:
      return 3;
    case Comparison::kSession:
      return 100;
  }
  return 1;
}

bool steps(ComparisonSide& side, int calls) {
  for (int i = 0; i < calls; ++i) {
    if (!side.step()) return false;
  }
  return true;
}

bool countSide(const Environment& env, const ComparisonCase& comparisonCase, Side sideKind) {
  const std::string benchmark = std::string(operationName(comparisonCase.comparison)) + "/" +
                                sideName(sideKind) + "/" + comparisonCase.size();
  const int calls = callsFor(comparisonCase.comparison);
  const auto side = makeComparisonSide(env, comparisonCase, sideKind);
  bool ran = side->failure() == nullptr && steps(*side, calls);
  if (ran) {
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    ran = steps(*side, calls);
    CALLGRIND_TOGGLE_COLLECT;
    const std::string dumpName = countedDumpName(benchmark, calls);
    CALLGRIND_DUMP_STATS_AT(dumpName.c_str());
  }
  if (!ran) {
    std::fprintf(stderr, "vekdb_bench_count: %s: %s\n", benchmark.c_str(),
                 side->failure() != nullptr ? side->failure() : "failed");
    return false;
  }
  std::printf("counted %s: %d calls\n", benchmark.c_str(), calls);
  return true;
}

}  // namespace

}  // namespace vekdb_bench

int main() {
  using namespace vekdb_bench;
  if (RUNNING_ON_VALGRIND == 0) {
    std::fprintf(stderr,
                 "vekdb_bench_count: run it under valgrind --tool=callgrind --instr-atstart=no "
                 "--collect-atstart=no (scripts/bench does)\n");
    return 2;
  }
  const std::string root = makeTemporaryFolder("vekdb-count");
  if (root.empty()) return 1;
  int status = 0;
  try {
    EnvironmentPlan plan;
    plan.productCounts = {kCountedProductCount};
    plan.removalTrees = false;
    plan.toolDatabases = false;
    const Environment env = prepareEnvironment(root, plan);
    CALLGRIND_START_INSTRUMENTATION;
    const ComparisonCase cases[] = {
        {Comparison::kMeta, kCountedProductCount},
        {Comparison::kInstallDir, kCountedProductCount},
        {Comparison::kListing, kCountedProductCount},
        {Comparison::kSession, kSessionProductCount, 0},
        {Comparison::kSession, kSessionProductCount, 1},
    };
    for (const ComparisonCase& comparisonCase : cases) {
      for (const Side side : {Side::kLibrary, Side::kBareExec}) {
        if (!countSide(env, comparisonCase, side)) status = 1;
      }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vekdb_bench_count: %s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
