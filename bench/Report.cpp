/*
 * Collects one measurement per benchmark while Google Benchmark runs, then prints the comparison
 * tables and the verdicts from them. CollectingReporter fills the map that printReport later wraps
 * in a Table, and the tables find their values there by benchmark name. The cost table does double
 * duty: while printing its rows it also feeds the overhead verdicts, so it has to run before the
 * targets are printed. A value that was not measured travels as an empty optional and is printed
 * as a dash.
 */
#include "Report.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "InstructionReport.h"
#include "ReportTable.h"
#include "ToolReport.h"

namespace vekdb_bench {

namespace {

// The library's own work on top of the engine's, as a share of the same statements run bare.
constexpr double kOverheadTarget = 1.05;

// One operation of the cost table; operation, variant and size together form the benchmark name
// looked up.
struct Row {
  const char* label;
  const char* operation;
  const char* limitVariant;  // null when there is no engine limit to compare with
  std::vector<const char*> sizes;
};

// Rows with a limit variant also appear in the growth table, which reads sizes 100 and 10000, so
// those two must stay among their sizes.
const std::vector<Row> kRows = {
    {"meta lookup", "meta", "prepared", {"100", "1000", "10000"}},
    {"install dir lookup", "install_dir", "prepared", {"100", "1000", "10000"}},
    {"top-level listing", "listing", "one_statement", {"100", "1000", "10000"}},
    {"removal, tree of", "delete", nullptr, {"10", "100"}},
    {"session open+close", "session", nullptr, {"read_only", "writable"}},
};

// The overhead targets: judged on the instructions counted, with the time ratios beside them.
struct Overhead {
  const char* label;
  // Kept apart because the two are fed differently: time from every size, instructions only from
  // the size that was counted.
  Verdict counted;
  Verdict timed;
};

// Picks the verdicts by position, so the indices must match the order in which printReport builds
// the vector. Both lookups share one entry, whose worst value then covers the two. Null means the
// operation has no overhead target, as with the removal.
Overhead* overheadOf(const std::string& operation, std::vector<Overhead>& overheads) {
  if (operation == "meta" || operation == "install_dir") return &overheads[0];
  if (operation == "listing") return &overheads[1];
  if (operation == "session") return &overheads[2];
  return nullptr;
}

// Prints a line per operation and size, and adds each ratio to the operation's verdicts on the
// way.
void printCostTable(const Table& table, const std::map<std::string, CountedBenchmark>& instructions,
                    std::vector<Overhead>& overheads) {
  std::printf(
      "\n== cost per call: the library against the same statements run bare and against "
      "the engine's limit\n   (fastest repetition; CPU time, but real time for the removal, "
      "which waits on the disk; instr: instructions counted)\n");
  std::printf("%-19s %9s %11s %11s %9s %11s %12s %9s %10s\n", "operation", "size", "library",
              "bare exec", "lib/bare", "instr l/b", "engine limit", "lib/limit", "statements");
  for (const Row& row : kRows) {
    for (const char* size : row.sizes) {
      const auto library = table.time(row.operation, "library", size);
      const auto bare = table.time(row.operation, "bare_exec", size);
      const auto limit = row.limitVariant != nullptr
                             ? table.time(row.operation, row.limitVariant, size)
                             : std::nullopt;
      const auto overhead = ratio(library, bare);
      const auto counted = countedRatio(instructions, row.operation, size);
      if (Overhead* target = overheadOf(row.operation, overheads)) {
        // A size without a time ratio is passed on too, and marks the timed verdict as not
        // measured.
        target->timed.add(overhead, kOverheadTarget);
        target->timed.addSpread(table.spread(row.operation, "library", size));
        target->timed.addSpread(table.spread(row.operation, "bare_exec", size));
        // Counted on one size; the target is judged there.
        const bool countedSize = std::string(row.operation) == "session" ||
                                 std::string(size) == std::to_string(kCountedProductCount);
        // Other sizes have to be left out: their empty ratio would turn the whole verdict into
        // "not measured". Both session modes are judged.
        if (countedSize) target->counted.add(counted, kOverheadTarget);
      }
      // Taken from the library's run only, as the number of statements behind one call.
      const auto statements =
          table.counter(row.operation + std::string("/library/") + size, "statements");
      std::printf("%-19s %9s %11s %11s %9s %11s %12s %9s %10s\n", row.label, size,
                  formatTime(library).c_str(), formatTime(bare).c_str(),
                  formatRatio(overhead).c_str(), formatRatio(counted).c_str(),
                  formatTime(limit).c_str(), formatRatio(ratio(library, limit)).c_str(),
                  statements ? std::to_string(static_cast<long>(*statements)).c_str() : "-");
    }
  }
}

// From 100 to 10,000 products: log n grows 2 times, n log n 200 times.
double listingBound() { return (10000 * std::log(10000.0)) / (100 * std::log(100.0)); }

// Divides each cost at 10,000 products by the cost at 100 and prints it beside the growth
// expected. Only the library's listing enters the returned verdict; the lookups' bound of 2 is
// shown for comparison and not judged.
Verdict printGrowth(const Table& table) {
  std::printf("\n== growth from 100 to 10,000 products (cost at 10,000 / cost at 100)\n");
  std::printf("%-19s %11s %11s %12s %16s\n", "operation", "library", "bare exec", "engine limit",
              "bound");
  Verdict growth;
  for (const Row& row : kRows) {
    if (row.limitVariant == nullptr) continue;
    // A listing of 2 ms at 100 products and 300 ms at 10,000 gives 150, which is within the bound
    // of 200. If either size is missing the ratio is empty.
    const auto grow = [&](const char* variant) {
      return ratio(table.time(row.operation, variant, "10000"),
                   table.time(row.operation, variant, "100"));
    };
    const bool isListing = std::string(row.operation) == "listing";
    if (isListing) growth.add(grow("library"), listingBound());
    char bound[32];
    std::snprintf(bound, sizeof bound, "%s %.0f", isListing ? "n log n" : "log n",
                  isListing ? listingBound() : std::log(10000.0) / std::log(100.0));
    std::printf("%-19s %11s %11s %12s %16s\n", row.label, formatRatio(grow("library")).c_str(),
                formatRatio(grow("bare_exec")).c_str(), formatRatio(grow(row.limitVariant)).c_str(),
                bound);
  }
  return growth;
}

// Each column is a variant of the listing benchmark, so neighbouring columns show what one change
// in the way of asking saves.
void printListingWays(const Table& table) {
  std::printf(
      "\n== where the listing's time goes: the same list computed four ways, each "
      "without the library\n");
  std::printf("%9s %16s %22s %22s %14s\n", "size", "n+1 statements", "in one transaction",
              "parsed once, bound", "one statement");
  for (const char* size : {"100", "1000", "10000"}) {
    std::printf("%9s %16s %22s %22s %14s\n", size,
                formatTime(table.time("listing", "bare_exec", size)).c_str(),
                formatTime(table.time("listing", "bare_exec_one_transaction", size)).c_str(),
                formatTime(table.time("listing", "prepared_per_product", size)).c_str(),
                formatTime(table.time("listing", "one_statement", size)).c_str());
  }
}

void printMemory(const Table& table) {
  const std::string memory = "memory/library/10000";
  const auto held = table.counter(memory, "held_per_lookup");
  const auto handed = table.counter(memory, "handed_per_lookup");
  const auto blocks = table.counter(memory, "blocks_per_lookup");
  const auto session = table.counter(memory, "session_bytes");
  const auto left = table.counter(memory, "left_after_close");
  // Printed only when all five counters are there, since the line makes sense as a whole. The
  // removal below is a separate benchmark and is printed independently.
  if (held && handed && blocks && session && left) {
    std::printf("\n== memory held by a session after 10,000 lookups\n");
    std::printf(
        "bytes held per lookup %.1f, text bytes handed out per lookup %.1f (held/handed "
        "%s), blocks per lookup %.2f; whole session %.0f bytes; left after close %.0f "
        "bytes\n",
        *held, *handed, formatRatio(ratio(held, handed)).c_str(), *blocks, *session, *left);
  }
  const std::string removal = "memory/removal/10000";
  const auto heldPerRemoval = table.counter(removal, "held_per_removal");
  const auto blocksPerRemoval = table.counter(removal, "blocks_per_removal");
  if (heldPerRemoval && blocksPerRemoval) {
    std::printf(
        "memory held by a writable session per removal (one product used by all 10,000): %.0f "
        "bytes, %.2f blocks\n",
        *heldPerRemoval, *blocksPerRemoval);
  }
}

void printOverheadTargets(const std::vector<Overhead>& overheads, bool counted) {
  // Rounded rather than truncated, because 1.05 - 1 is not exact in binary and a product just
  // under a whole number would lose one percent.
  const int percent = static_cast<int>(std::lround((kOverheadTarget - 1) * 100));
  for (const Overhead& overhead : overheads) {
    std::printf(
        "%s within %d%% of the bare statements, in instructions (lib/bare at most %.2f): %s\n",
        overhead.label, percent, kOverheadTarget, overhead.counted.withWorst().c_str());
    std::printf("  time lib/bare beside it, which the load of the machine moves: %s\n",
                overhead.timed.worstAndSpread().c_str());
  }
  if (!counted) {
    std::printf(
        "  (no instructions were counted: scripts/bench counts them with vekdb_bench_count "
        "under callgrind and passes --instructions=DIR)\n");
  }
}

}  // namespace

// Colour only on a terminal, so that output sent to a file or a pipe carries no escape codes.
CollectingReporter::CollectingReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

// Google Benchmark calls this with the finished runs of a benchmark, aggregates included when it
// was repeated. The runs are sorted into the map first and then passed on for the usual console
// output.
void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) {
      // A failed run leaves no measurement, so its table cells show a dash instead of a zero time.
      failures_.push_back(run.benchmark_name() + ": " + run.error_message);
      continue;
    }
    // The fastest repetition when there were several, else the one run; and the median, to
    // tell how much the repetitions varied.
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    // "min" is not among Google Benchmark's built-in aggregates, so a repeated benchmark must
    // register a statistic of that name to get its time here.
    const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (!single && !fastest && !median) continue;
    // The function name leaves out the suffixes the library appends for settings such as
    // repetitions or manual time, which the lookups by name do not expect.
    Measurement& measurement = measurements_[run.run_name.function_name];
    // CPU time, which the load of other processes on a shared machine disturbs least, except
    // where the work waits on the disk and the time is taken by hand.
    const bool manual = run.run_name.time_type == "manual_time";
    // The adjusted times are per iteration in the run's own unit, and the multiplier is that
    // unit's count in a second: 2500 ns divided by 1e9 gives 0.0000025 s.
    const double seconds = (manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) /
                           benchmark::GetTimeUnitMultiplier(run.time_unit);
    // The median sets its own field and stops there, so it replaces neither the fastest time nor
    // the counters, whichever aggregate arrives first.
    if (median) {
      measurement.medianSeconds = seconds;
      continue;
    }
    measurement.seconds = seconds;
    for (const auto& [name, counter] : run.counters) measurement.counters[name] = counter.value;
  }
  // Handed over whole, so failed and skipped runs still appear on the console.
  ConsoleReporter::ReportRuns(runs);
}

void printReport(const std::map<std::string, Measurement>& measurements,
                 const std::map<std::string, CountedBenchmark>& instructions) {
  const Table table(measurements);
  // The order is fixed by the indices in overheadOf.
  std::vector<Overhead> overheads = {
      {"lookups", {}, {}}, {"listing", {}, {}}, {"session open+close", {}, {}}};
  printCostTable(table, instructions, overheads);
  if (!instructions.empty()) printInstructionTable(instructions);
  // Kept until the end, where the verdict is printed among the targets.
  const Verdict growth = printGrowth(table);
  printListingWays(table);
  printMemory(table);
  printToolTable(table);
  printBeforeAndAfter(table);

  std::printf("\n== targets\n");
  printOverheadTargets(overheads, !instructions.empty());
  std::printf("listing grows no worse than n log n (at most %.0f times): %s\n", listingBound(),
              growth.text());
  printToolTargets(table);
}

}  // namespace vekdb_bench
