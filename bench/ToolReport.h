// The tool's part of the report: its commands as processes, time and peak memory, against list
// on the same file and from the smaller database to the larger.
#pragma once

#include <string>
#include <vector>

#include "ReportTable.h"

namespace vekdb_bench {

// A command measured: its name in benchmark names, as printed, its arguments after --db FILE,
// and the exit status it must end with on the generated file.
struct ToolCommand {
  const char* key;
  const char* label;
  std::vector<std::string> arguments;
  int status;
};

// The benchmarks of the earlier build measured beside the tool ("tool_before/KEY/SIZE").
inline constexpr const char* kBeforeToolGroup = "tool_before";

// list first, the yardstick of the others.
const std::vector<ToolCommand>& toolCommands();

// The table, then its verdicts among the targets.
void printToolTable(const Table& table);
// Each command's time and peak against the earlier build's, when one was measured beside it.
void printBeforeAndAfter(const Table& table);
void printToolTargets(const Table& table);

}  // namespace vekdb_bench
