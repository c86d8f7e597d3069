// The library's cost against the engine's own, measured side by side in one run on databases
// generated at start-up. Each library call goes through the C exports, as a caller's does; each
// baseline runs on a bare engine connection to the same file:
//   bare_exec      the very statement texts the library issued, through sqlite3_exec (the least
//                  a library that issues these statements can do);
//   prepared       the lookup's statement prepared once and bound per call;
//   one_statement  the whole top-level list computed by one statement.
// The four comparisons the overhead target is judged on (meta and install-dir lookup, listing,
// a session's open and close, library against bare_exec) run the sides in Comparisons.h, which
// vekdb_bench_count runs under callgrind; --instructions=DIR reads what it counted, to print and
// judge beside the times. The tool's figures run the vekdb program as a process on the same
// databases and on a larger one: its commands against its list, time and peak memory.
//   vekdb_bench [--instructions=DIR] [benchmark options...]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Comparisons.h"
#include "Environment.h"
#include "Fixtures.h"
#include "InstructionCounts.h"
#include "Report.h"
#include "StatementRecorder.h"
#include "ToolProcess.h"
#include "ToolReport.h"
#include "api/SessionRegistry.h"
#include "vekdb.h"

namespace vekdb_bench {

namespace {

const Environment* env = nullptr;

using Clock = std::chrono::steady_clock;

// Repetitions of each tool command on the largest file, where one run takes seconds.
constexpr int kLargeToolRepetitions = 3;

enum class Lookup { kMeta, kInstallDir };

// The statements the library runs per call, as recorded.
std::size_t statementsPerCall(const ComparisonCase& comparisonCase) {
  switch (comparisonCase.comparison) {
    case Comparison::kMeta:
    case Comparison::kInstallDir:
      return 1;
    case Comparison::kListing:
      return env->statements.at(comparisonCase.productCount).listing.size();
    case Comparison::kSession:
      return (comparisonCase.writable != 0 ? env->writableOpenStatements
                                           : env->readOnlyOpenStatements)
          .size();
  }
  return 0;
}

// One side of an overhead comparison, timed: the very calls the instruction count counts.
void comparisonSide(benchmark::State& state, const ComparisonCase& comparisonCase, Side side) {
  const auto run = makeComparisonSide(*env, comparisonCase, side);
  if (run->failure() != nullptr) return state.SkipWithError(run->failure());
  if (side == Side::kLibrary) {
    state.counters["statements"] = static_cast<double>(statementsPerCall(comparisonCase));
  }
  for (auto _ : state) {
    if (!run->step()) return state.SkipWithError(run->failure());
  }
}

void preparedLookup(benchmark::State& state, int productCount, Lookup lookup) {
  const Dataset& data = env->datasets.at(productCount);
  BareConnection connection(data.databasePath, false);
  PreparedStatement statement(connection.db(), kMetaLookupPrepared);
  if (!connection.ok() || !statement.ok()) return state.SkipWithError("cannot prepare");
  const char* key = lookup == Lookup::kMeta ? "Name" : "InstallDir";
  sqlite3_stmt* s = statement.get();
  std::string value;
  std::size_t next = 0;
  for (auto _ : state) {
    const Product& product = data.products[next];
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, familyText(product.family), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, product.version.c_str(), static_cast<int>(product.version.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(s, 4, product.sapCode.c_str(), static_cast<int>(product.sapCode.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) return state.SkipWithError("the lookup found nothing");
    value.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                 static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    sqlite3_reset(s);
    if (lookup == Lookup::kInstallDir && !pathExists(value)) {
      return state.SkipWithError("the install directory is missing");
    }
    benchmark::DoNotOptimize(value.data());
    if (++next == data.products.size()) next = 0;
  }
}

// The same statement texts inside one read transaction: what taking and dropping the file's
// lock around every statement costs.
void bareExecListingInOneTransaction(benchmark::State& state, int productCount) {
  const Dataset& data = env->datasets.at(productCount);
  const auto& texts = env->statements.at(productCount).listing;
  BareConnection connection(data.databasePath, false);
  if (!connection.ok()) return state.SkipWithError("cannot open the database");
  for (auto _ : state) {
    long rows = 0;
    bool ran = sqlite3_exec(connection.db(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; ran && i < texts.size(); ++i) {
      ran = sqlite3_exec(connection.db(), texts[i].c_str(), countRow, &rows, nullptr) == SQLITE_OK;
    }
    ran = sqlite3_exec(connection.db(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ran;
    if (!ran) return state.SkipWithError("a statement failed");
    benchmark::DoNotOptimize(rows);
  }
}

// One query per product as the library runs them, but each statement parsed once and bound per
// product, in one read transaction: what parsing every statement costs.
void preparedListingPerProduct(benchmark::State& state, int productCount) {
  const Dataset& data = env->datasets.at(productCount);
  BareConnection connection(data.databasePath, false);
  PreparedStatement products(
      connection.db(),
      "SELECT  SAPCode, ProductVersion, ProcessorFamily, Status  FROM product_installation_info");
  PreparedStatement references(connection.db(), kReferencesPrepared);
  if (!connection.ok() || !products.ok() || !references.ok()) {
    return state.SkipWithError("cannot prepare");
  }
  sqlite3_stmt* p = products.get();
  sqlite3_stmt* r = references.get();
  for (auto _ : state) {
    std::size_t topLevel = 0;
    sqlite3_exec(connection.db(), "BEGIN", nullptr, nullptr, nullptr);
    while (sqlite3_step(p) == SQLITE_ROW) {
      sqlite3_bind_text(r, 1, reinterpret_cast<const char*>(sqlite3_column_text(p, 2)), -1,
                        SQLITE_STATIC);
      sqlite3_bind_text(r, 2, reinterpret_cast<const char*>(sqlite3_column_text(p, 1)), -1,
                        SQLITE_STATIC);
      sqlite3_bind_text(r, 3, reinterpret_cast<const char*>(sqlite3_column_text(p, 0)), -1,
                        SQLITE_STATIC);
      if (sqlite3_step(r) == SQLITE_DONE) ++topLevel;
      sqlite3_reset(r);
    }
    sqlite3_reset(p);
    sqlite3_exec(connection.db(), "COMMIT", nullptr, nullptr, nullptr);
    if (topLevel != data.topLevelCount) return state.SkipWithError("the listing differs");
  }
}

void oneStatementListing(benchmark::State& state, int productCount) {
  const Dataset& data = env->datasets.at(productCount);
  BareConnection connection(data.databasePath, false);
  PreparedStatement statement(connection.db(), kTopLevelInOneStatement);
  if (!connection.ok() || !statement.ok()) return state.SkipWithError("cannot prepare");
  sqlite3_stmt* s = statement.get();
  for (auto _ : state) {
    std::size_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int column = 0; column < 4; ++column)
        benchmark::DoNotOptimize(sqlite3_column_text(s, column));
      ++rows;
    }
    sqlite3_reset(s);
    if (rows != data.topLevelCount) return state.SkipWithError("the listing differs");
  }
}

void copyFresh(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

double secondsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// Each iteration removes the tree from a fresh copy of the file; only the removal is timed.
void libraryRemoval(benchmark::State& state, int treeSize) {
  const DependencyTree& tree = env->trees.at(treeSize);
  state.counters["statements"] = static_cast<double>(tree.removal.size());
  for (auto _ : state) {
    copyFresh(tree.templatePath, env->scratchDatabasePath);
    Session session(env->scratchCommonFiles, 1);
    if (!session.ok()) return state.SkipWithError("cannot open a session");
    const auto start = Clock::now();
    const int32_t result = vekDbDeleteTopLevelProduct(session.handle(), "TREE", "1.0", Family64Bit);
    state.SetIterationTime(secondsBetween(start, Clock::now()));
    if (result != VEKDB_OK) return state.SkipWithError("the removal failed");
  }
}

void bareExecRemoval(benchmark::State& state, int treeSize) {
  const DependencyTree& tree = env->trees.at(treeSize);
  std::string error;
  for (auto _ : state) {
    copyFresh(tree.templatePath, env->scratchDatabasePath);
    BareConnection connection(env->scratchDatabasePath, true);
    // Opened as the library's session is before its removal starts.
    if (!connection.ok() || !runStatements(connection.db(), tree.openStatements, error)) {
      return state.SkipWithError("cannot open the database");
    }
    const auto start = Clock::now();
    const bool ran = runStatements(connection.db(), tree.removal, error);
    state.SetIterationTime(secondsBetween(start, Clock::now()));
    if (!ran) return state.SkipWithError("a statement failed");
  }
}

std::size_t heapBytesInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Runs once: the heap a session holds after kMemoryLookups lookups, and per lookup the growth
// over a second round of as many, once the engine's page cache has reached its steady size.
void sessionMemory(benchmark::State& state) {
  const Dataset& data = env->datasets.at(10000);
  // One session first, so that what lives on after the first one is not counted: the
  // environment text, the registry's table.
  Session(data.commonFiles, 0).close();
  for (auto _ : state) {
    const std::size_t beforeOpen = heapBytesInUse();
    Session session(data.commonFiles, 0);
    if (!session.ok()) return state.SkipWithError("cannot open a session");
    const auto& issued = VEKWrapper::findSessionRecord(session.handle())->issuedTexts;
    std::size_t heldAfterRound = 0;
    std::size_t heldAfterFirstRound = 0;
    std::size_t blocksBefore = 0;
    std::size_t bytesBefore = 0;
    std::size_t beforeRound = 0;
    for (int round = 0; round < 2; ++round) {
      beforeRound = heapBytesInUse();
      blocksBefore = issued.count();
      bytesBefore = issued.bytes();
      for (int i = 0; i < kMemoryLookups; ++i) {
        const Product& product = data.products[static_cast<std::size_t>(i) % data.products.size()];
        const char* value = nullptr;
        if (vekDbGetProductMetaInfo(session.handle(), product.sapCode.c_str(),
                                    product.version.c_str(), product.family, MetaInfoKeyName,
                                    &value) != VEKDB_OK) {
          return state.SkipWithError("the lookup failed");
        }
      }
      heldAfterRound = heapBytesInUse();
      if (round == 0) heldAfterFirstRound = heldAfterRound;
    }
    const double lookups = kMemoryLookups;
    const double heldPerLookup = static_cast<double>(heldAfterRound - beforeRound) / lookups;
    const double handedPerLookup = static_cast<double>(issued.bytes() - bytesBefore) / lookups;
    const double blocksPerLookup = static_cast<double>(issued.count() - blocksBefore) / lookups;
    const double sessionBytes = static_cast<double>(heldAfterFirstRound - beforeOpen);
    session.close();
    const double leftAfterClose =
        static_cast<double>(heapBytesInUse()) - static_cast<double>(beforeOpen);
    state.counters["held_per_lookup"] = heldPerLookup;
    state.counters["handed_per_lookup"] = handedPerLookup;
    state.counters["blocks_per_lookup"] = blocksPerLookup;
    state.counters["session_bytes"] = sessionBytes;
    state.counters["left_after_close"] = leftAfterClose;
  }
}

// Runs once: the heap a writable session holds per removal, on the 10,000-product database with
// one more product that every product uses, so that each removal reads a list of 10,000 users
// for itself. Measured over a second round of removals, once the page cache has settled.
void removalMemory(benchmark::State& state) {
  constexpr int kRemovals = 50;
  const Dataset& data = env->datasets.at(10000);
  for (auto _ : state) {
    copyFresh(data.databasePath, env->scratchDatabasePath);
    {
      BareConnection connection(env->scratchDatabasePath, true);
      const char* shared =
          "BEGIN; INSERT INTO product_installation_info VALUES ('SHARED', '1.0', '64Bit', 1); "
          "INSERT INTO product_reference_info SELECT 'SHARED', '1.0', '64Bit', SAPCode, "
          "ProductVersion, ProcessorFamily, 'dependency' FROM product_installation_info WHERE "
          "SAPCode != 'SHARED'; COMMIT;";
      if (!connection.ok() || sqlite3_exec(connection.db(), shared, nullptr, nullptr, nullptr)) {
        return state.SkipWithError("cannot add the shared product");
      }
    }
    Session session(env->scratchCommonFiles, 1);
    if (!session.ok()) return state.SkipWithError("cannot open a session");
    const auto& issued =
        VEKWrapper::findSessionRecord(session.handle())->communicator->issuedBlocks();
    std::size_t next = 0;
    std::size_t heldBefore = 0;
    std::size_t blocksBefore = 0;
    for (int round = 0; round < 2; ++round) {
      heldBefore = heapBytesInUse();
      blocksBefore = issued.count();
      for (int i = 0; i < kRemovals; ++i, next += 3) {
        const Product& product = data.products.at(next);  // every third is top-level
        if (vekDbDeleteTopLevelProduct(session.handle(), product.sapCode.c_str(),
                                       product.version.c_str(), product.family) != VEKDB_OK) {
          return state.SkipWithError("the removal failed");
        }
      }
    }
    state.counters["held_per_removal"] =
        (static_cast<double>(heapBytesInUse()) - static_cast<double>(heldBefore)) / kRemovals;
    state.counters["blocks_per_removal"] =
        static_cast<double>(issued.count() - blocksBefore) / kRemovals;
  }
}

// The whole run of one tool command, start-up included, in the processor time of the child;
// its peak memory the largest of the iterations'.
void toolCommand(benchmark::State& state, const std::string& tool, const ToolCommand& command,
                 int productCount) {
  std::vector<std::string> arguments{"--db", env->toolDatabases.at(productCount)};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::string error;
  double peakBytes = 0;
  for (auto _ : state) {
    ToolUsage usage;
    if (!runToolProcess(tool, arguments, command.status, usage, error)) {
      return state.SkipWithError(error.c_str());
    }
    state.SetIterationTime(usage.cpuSeconds);
    peakBytes = std::max(peakBytes, usage.peakBytes);
  }
  state.counters["peak_bytes"] = peakBytes;
}

double fastest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Every timed benchmark also reports its fastest repetition: load elsewhere on the machine only
// ever adds time, so the fastest run is the one it disturbed least.
template <typename Body>
benchmark::internal::Benchmark* RegisterBenchmark(const std::string& name, Body body) {
  return benchmark::RegisterBenchmark(name.c_str(), body)
      ->ComputeStatistics("min", fastest)
      ->Unit(benchmark::kMicrosecond);
}

void registerBenchmarks() {
  const struct {
    const char* name;
    Lookup lookup;
  } lookups[] = {{"meta", Lookup::kMeta}, {"install_dir", Lookup::kInstallDir}};
  for (const auto& lookup : lookups) {
    for (const int n : kProductCounts) {
      const std::string suffix = "/" + std::to_string(n);
      const Lookup kind = lookup.lookup;
      RegisterBenchmark((lookup.name + std::string("/prepared") + suffix).c_str(),
                        [=](benchmark::State& s) { preparedLookup(s, n, kind); });
    }
  }
  for (const int n : kProductCounts) {
    const std::string suffix = "/" + std::to_string(n);
    RegisterBenchmark(("listing/bare_exec_one_transaction" + suffix).c_str(),
                      [=](benchmark::State& s) { bareExecListingInOneTransaction(s, n); });
    RegisterBenchmark(("listing/prepared_per_product" + suffix).c_str(),
                      [=](benchmark::State& s) { preparedListingPerProduct(s, n); });
    RegisterBenchmark(("listing/one_statement" + suffix).c_str(),
                      [=](benchmark::State& s) { oneStatementListing(s, n); });
  }
  std::vector<ComparisonCase> comparisons;
  for (const Comparison comparison :
       {Comparison::kMeta, Comparison::kInstallDir, Comparison::kListing}) {
    for (const int n : kProductCounts) comparisons.push_back({comparison, n});
  }
  for (const int32_t writable : {0, 1}) {
    comparisons.push_back({Comparison::kSession, kSessionProductCount, writable});
  }
  for (const ComparisonCase& comparison : comparisons) {
    for (const Side side : {Side::kLibrary, Side::kBareExec}) {
      RegisterBenchmark(std::string(operationName(comparison.comparison)) + "/" + sideName(side) +
                            "/" + comparison.size(),
                        [=](benchmark::State& s) { comparisonSide(s, comparison, side); });
    }
  }
  for (const int size : kTreeSizes) {
    const std::string suffix = "/" + std::to_string(size);
    RegisterBenchmark(("delete/library" + suffix).c_str(), [=](benchmark::State& s) {
      libraryRemoval(s, size);
    })->UseManualTime();
    RegisterBenchmark(("delete/bare_exec" + suffix).c_str(), [=](benchmark::State& s) {
      bareExecRemoval(s, size);
    })->UseManualTime();
  }
  // The tool, and an earlier build of it when one is given, among the other benchmarks.
  for (const auto& measured :
       {std::pair{"tool", toolPath()}, std::pair{kBeforeToolGroup, beforeToolPath()}}) {
    const std::string group = measured.first;
    const std::string tool = measured.second;
    for (const ToolCommand& command : toolCommands()) {
      for (const int n : kToolProductCounts) {
        if (tool.empty()) break;
        auto* registered = RegisterBenchmark(group + "/" + command.key + "/" + std::to_string(n),
                                             [=, &command](benchmark::State& s) {
                                               toolCommand(s, tool, command, n);
                                             })
                               ->UseManualTime();
        // A run on the largest file takes seconds: a few of them, one run each.
        if (n == kToolProductCounts[std::size(kToolProductCounts) - 1]) {
          registered->Repetitions(kLargeToolRepetitions)->Iterations(1);
        }
      }
    }
  }
  benchmark::RegisterBenchmark("memory/library/10000", sessionMemory)
      ->Iterations(1)
      ->Repetitions(1);
  benchmark::RegisterBenchmark("memory/removal/10000", removalMemory)
      ->Iterations(1)
      ->Repetitions(1);
}

}  // namespace

}  // namespace vekdb_bench

namespace {

// Takes --instructions=DIR out of the arguments, leaving the rest to the benchmark library.
std::string takeInstructionsFolder(int& argc, char** argv) {
  static const std::string kOption = "--instructions=";
  std::string folder;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(kOption, 0) == 0) {
      folder = argument.substr(kOption.size());
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string instructionsFolder = takeInstructionsFolder(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::map<std::string, vekdb_bench::CountedBenchmark> instructions;
  if (!instructionsFolder.empty()) {
    std::string error;
    if (!vekdb_bench::readInstructionCounts(instructionsFolder, instructions, error)) {
      std::fprintf(stderr, "vekdb_bench: %s\n", error.c_str());
      return 1;
    }
  }

  const std::string root = vekdb_bench::makeTemporaryFolder("vekdb-bench");
  if (root.empty()) return 1;
  int status = 0;
  try {
    const std::string tool = vekdb_bench::toolPath();
    std::printf("== tool: %s\n",
                tool.empty() ? "none built (its figures are left out)" : tool.c_str());
    const std::string before = vekdb_bench::beforeToolPath();
    if (!before.empty()) std::printf("== the tool before, side by side: %s\n", before.c_str());
    std::printf("== generating the databases in %s\n", root.c_str());
    std::fflush(stdout);
    const vekdb_bench::Environment environment =
        vekdb_bench::prepareEnvironment(root, vekdb_bench::benchmarkPlan());
    vekdb_bench::env = &environment;
    vekdb_bench::registerBenchmarks();
    vekdb_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vekdb_bench::printReport(reporter.measurements(), instructions);
    for (const std::string& failure : reporter.failures()) {
      std::fprintf(stderr, "vekdb_bench: failed: %s\n", failure.c_str());
      status = 1;
    }
    vekdb_bench::env = nullptr;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vekdb_bench: %s\n", error.what());
    status = 1;
  }
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
