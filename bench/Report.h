// The console report of Google Benchmark, followed by the tables of the library's cost against
// the bare statements and the engine's limit (time, and instructions where they were counted),
// what the library's own instructions are spent on, how each cost grows with the number of
// products, the tool's time and memory, and the verdicts on the targets.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "InstructionCounts.h"

namespace vekdb_bench {

struct Measurement {
  double seconds = 0;        // time per iteration; the fastest repetition when there were several
  double medianSeconds = 0;  // the median repetition, 0 without repetitions
  std::map<std::string, double> counters;
};

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter();
  void ReportRuns(const std::vector<Run>& runs) override;
  const std::map<std::string, Measurement>& measurements() const { return measurements_; }
  // Runs that stopped with an error, each with its message.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::map<std::string, Measurement> measurements_;
  std::vector<std::string> failures_;
};

// Benchmark names are "<operation>/<variant>/<size>" (for the tool "tool/<command>/<size>");
// the variants are "library", "bare_exec" and the engine's limit ("prepared" or
// "one_statement"). `instructions` holds the counted benchmarks by the same names; empty when
// none were counted, and then the overhead targets are not judged.
void printReport(const std::map<std::string, Measurement>& measurements,
                 const std::map<std::string, CountedBenchmark>& instructions);

}  // namespace vekdb_bench
