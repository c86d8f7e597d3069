// The four comparisons the overhead target is judged on, each with its two sides: the library
// called through the C exports, as a caller calls it, and the very statement texts it issued
// run bare through sqlite3_exec on a connection to the same file. The timed benchmarks and the
// instruction count run the same sides, so that both measure the same calls on the same data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Environment.h"

namespace vekdb_bench {

enum class Comparison { kMeta, kInstallDir, kListing, kSession };
enum class Side { kLibrary, kBareExec };

// Benchmark names are "<operation>/<side>/<size>": "meta", "install_dir", "listing", "session";
// "library", "bare_exec"; a product count, or "read_only" / "writable" for a session.
const char* operationName(Comparison comparison);
const char* sideName(Side side);

struct ComparisonCase {
  Comparison comparison;
  int productCount;      // the database; for a session the one it opens
  int32_t writable = 0;  // sessions only
  std::string size() const;
};

// What one side does per step, opened once before the steps: a lookup of the next product in
// turn, one whole listing, or a session opened and closed.
class ComparisonSide {
 public:
  virtual ~ComparisonSide() = default;
  // Null when the side is ready to step, else what went wrong; after a false step(), why.
  const char* failure() const { return failure_; }
  virtual bool step() = 0;

 protected:
  bool fail(const char* why) {
    failure_ = why;
    return false;
  }

 private:
  const char* failure_ = nullptr;
};

std::unique_ptr<ComparisonSide> makeComparisonSide(const Environment& env,
                                                   const ComparisonCase& comparisonCase, Side side);

}  // namespace vekdb_bench
