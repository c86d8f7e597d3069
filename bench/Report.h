// The console report of Google Benchmark, followed by the table of ratios: the library's cost
// against the bare statements and against the engine's limit, and how each grows with the
// number of products.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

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
// the variants are "library", "bare_exec"
// and the engine's limit ("prepared" or "one_statement").
void printRatioTable(const std::map<std::string, Measurement>& measurements);

}  // namespace vekdb_bench
