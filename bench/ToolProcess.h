// The vekdb tool run as a separate process, as a user runs it, for the tool's figures.
#pragma once

#include <string>
#include <vector>

namespace vekdb_bench {

// The tool to measure: $VEKDB_BENCH_TOOL when set (another build, to compare with), else the
// one built beside the benchmarks; empty when there is neither.
std::string toolPath();

// An earlier build of the tool to measure side by side with it, in the same run and the same
// random order: $VEKDB_BENCH_BEFORE_TOOL, or empty.
std::string beforeToolPath();

// What one run of the tool used: the processor time (user and system) and the peak resident
// memory of its process, as the kernel reports them for the child when it ends.
struct ToolUsage {
  double cpuSeconds = 0;
  double peakBytes = 0;
};

// Runs the tool with the arguments, its output thrown away, through the small measuring program
// built beside the benchmarks; false, with `error` set, unless it exited with `expectedStatus`.
bool runToolProcess(const std::string& tool, const std::vector<std::string>& arguments,
                    int expectedStatus, ToolUsage& usage, std::string& error);

}  // namespace vekdb_bench
