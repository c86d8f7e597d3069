/*
 * Turns the measurements of the tool's processes into two printed tables and a set of verdicts.
 * Figures are looked up in the Table by names of the form group/key/size, so the keys in
 * toolCommands() and the size texts here must match those used when the benchmarks were
 * registered. Missing figures travel as empty optionals through the ratios to the formatting and
 * the verdicts, so a filtered run still prints its rows. The list command is the yardstick for the
 * others, and n log n growth is the limit for both time and memory.
 */
#include "ToolReport.h"

#include <cmath>
#include <cstdio>

#include "Environment.h"

namespace vekdb_bench {

namespace {

// The graph commands read the products and their references in two selects and walk the graph
// in memory, so on the same database they cost about what list does, which asks once per
// product.
constexpr double kGraphCommandTarget = 3.0;

// Divides by 1024 twice, so 52,428,800 bytes print as "50.0 MiB".
std::string formatBytes(std::optional<double> bytes) {
  if (!bytes) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", *bytes / (1024.0 * 1024.0));
  return text;
}

// These texts serve both as column headings and as the last part of the benchmark names looked up.
const std::string kSmall = std::to_string(kToolProductCounts[0]);
const std::string kLarge = std::to_string(kToolProductCounts[1]);

double nLogNGrowth() {
  const double small = kToolProductCounts[0];
  const double large = kToolProductCounts[1];
  // The base of the logarithm cancels out. Going from 1,000 to 10,000 products, for instance,
  // would give 10 times 4/3, about 13.3. The smaller count must be above 1, since log 1 is zero
  // and would be the divisor.
  return large * std::log(large) / (small * std::log(small));
}

std::optional<double> peak(const Table& table, const char* key, const std::string& size,
                           const char* group = "tool") {
  // With the default group, the key "tree" becomes "tool/tree/SIZE"; the earlier build's figures
  // differ only in the group.
  return table.counter(std::string(group) + "/" + key + "/" + size, "peak_bytes");
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep
// references to its elements, as the registered benchmarks do.
const std::vector<ToolCommand>& toolCommands() {
  // PRD00003 uses PRD00004 and nothing else does, so the removal takes two products; check
  // reports the orphan cycle as unreachable, and so ends with status 1.
  static const std::vector<ToolCommand> commands = {
      {"list", "list", {"list"}, 0},
      {"tree", "tree", {"tree"}, 0},
      {"check", "check", {"check"}, 1},
      {"remove_dry_run", "remove --dry-run", {"remove", "--dry-run", "PRD00003", "1.0", "64"}, 0},
      {"autoremove_dry_run", "autoremove --dry-run", {"autoremove", "--dry-run"}, 0},
      {"inventory", "inventory", {"inventory"}, 0},
  };
  return commands;
}

void printToolTable(const Table& table) {
  std::printf(
      "\n== the tool as a process on %s and %s products (processor time and peak resident memory "
      "of the whole run, start-up included;\n   /list against list on the same file, growth from "
      "the smaller to the larger file, n log n grows %.1f times)\n",
      kSmall.c_str(), kLarge.c_str(), nLogNGrowth());
  // The widths here repeat those of the row format below; change both together or the columns
  // drift apart.
  std::printf("%-21s %10s %6s %10s %6s %7s %11s %6s %11s %6s %7s\n", "command",
              ("time " + kSmall).c_str(), "/list", ("time " + kLarge).c_str(), "/list", "growth",
              ("peak " + kSmall).c_str(), "/list", ("peak " + kLarge).c_str(), "/list", "growth");
  for (const ToolCommand& command : toolCommands()) {
    // Converting to std::string compares the characters; comparing the two pointers would not be
    // reliable.
    const bool yardstick = std::string(command.key) == "list";
    const auto timeRatio = [&](const std::string& size) {
      // The list row shows a dash because its ratio to itself would always be 1.
      return yardstick ? "-"
                       : formatRatio(ratio(table.time("tool", command.key, size),
                                           table.time("tool", "list", size)));
    };
    const auto peakRatio = [&](const std::string& size) {
      return yardstick
                 ? "-"
                 : formatRatio(ratio(peak(table, command.key, size), peak(table, "list", size)));
    };
    const auto small = table.time("tool", command.key, kSmall);
    const auto large = table.time("tool", command.key, kLarge);
    const auto smallPeak = peak(table, command.key, kSmall);
    const auto largePeak = peak(table, command.key, kLarge);
    // The two growth columns divide the larger file's figure by the smaller's, so 2 seconds
    // against 0.2 is a growth of 10.
    std::printf("%-21s %10s %6s %10s %6s %7s %11s %6s %11s %6s %7s\n", command.label,
                formatTime(small).c_str(), timeRatio(kSmall).c_str(), formatTime(large).c_str(),
                timeRatio(kLarge).c_str(), formatRatio(ratio(large, small)).c_str(),
                formatBytes(smallPeak).c_str(), peakRatio(kSmall).c_str(),
                formatBytes(largePeak).c_str(), peakRatio(kLarge).c_str(),
                formatRatio(ratio(largePeak, smallPeak)).c_str());
  }
}

void printBeforeAndAfter(const Table& table) {
  // The list command stands for the whole group: one size measured is enough to print the table,
  // and if a filter leaves out both, nothing is printed even when other commands of the earlier
  // build ran.
  if (!table.time(kBeforeToolGroup, "list", kSmall) &&
      !table.time(kBeforeToolGroup, "list", kLarge)) {
    return;
  }
  std::printf(
      "\n== the tool against the earlier build measured beside it (VEKDB_BENCH_BEFORE_TOOL): "
      "processor time and peak memory,\n   after/before on the same file in the same run\n");
  std::printf("%-21s %7s %10s %10s %6s %10s %10s %6s\n", "command", "size", "before", "after",
              "ratio", "peak bef.", "peak aft.", "ratio");
  for (const ToolCommand& command : toolCommands()) {
    for (const std::string& size : {kSmall, kLarge}) {
      const auto before = table.time(kBeforeToolGroup, command.key, size);
      const auto after = table.time("tool", command.key, size);
      const auto beforePeak = peak(table, command.key, size, kBeforeToolGroup);
      const auto afterPeak = peak(table, command.key, size);
      // After is divided by before, so a ratio below 1 is an improvement: 0.5 seconds against 1
      // gives 0.5.
      std::printf("%-21s %7s %10s %10s %6s %10s %10s %6s\n", command.label, size.c_str(),
                  formatTime(before).c_str(), formatTime(after).c_str(),
                  formatRatio(ratio(after, before)).c_str(), formatBytes(beforePeak).c_str(),
                  formatBytes(afterPeak).c_str(),
                  formatRatio(ratio(afterPeak, beforePeak)).c_str());
    }
  }
}

void printToolTargets(const Table& table) {
  Verdict graphCost;
  Verdict timeGrowth;
  Verdict memoryGrowth;
  for (const std::string& size : {kSmall, kLarge}) {
    // Both sizes go into one verdict, so tree has to stay within the target on the smaller and the
    // larger file alike.
    graphCost.add(ratio(table.time("tool", "tree", size), table.time("tool", "list", size)),
                  kGraphCommandTarget);
  }
  // Here list is judged too, since growth compares a command with itself and needs no yardstick.
  for (const ToolCommand& command : toolCommands()) {
    timeGrowth.add(
        ratio(table.time("tool", command.key, kLarge), table.time("tool", command.key, kSmall)),
        nLogNGrowth());
    memoryGrowth.add(ratio(peak(table, command.key, kLarge), peak(table, command.key, kSmall)),
                     nLogNGrowth());
  }
  // The limits are printed from the same values the verdicts used, so the text follows a change of
  // target.
  std::printf("tool tree within %.0fx of tool list on the same database: %s\n", kGraphCommandTarget,
              graphCost.withWorst().c_str());
  std::printf(
      "tool commands grow from %s to %s products no worse than n log n (at most %.1f times): time "
      "%s, peak memory %s\n",
      kSmall.c_str(), kLarge.c_str(), nLogNGrowth(), timeGrowth.withWorst().c_str(),
      memoryGrowth.withWorst().c_str());
}

}  // namespace vekdb_bench
