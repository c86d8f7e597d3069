// The vekdb tool run as a separate process, as a user runs it, for the tool's figures.
#pragma once

#include <string>
#include <vector>

namespace vekdb_bench {

// The tool to measure: $VEKDB_BENCH_TOOL when set (another build, to compare with), else the
// one built beside the benchmarks; empty when there is neither.
std::string toolPath();

// Runs the tool with the arguments, its output thrown away, and gives the processor time it
// took (user and system); false, with `error` set, unless it exited with status 0.
bool runToolProcess(const std::string& tool, const std::vector<std::string>& arguments,
                    double& cpuSeconds, std::string& error);

}  // namespace vekdb_bench
