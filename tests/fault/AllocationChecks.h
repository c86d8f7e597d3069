// The checks made after each child of the allocation-failure sweep, in the parent and without
// faults, and the findings they give.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "fault/AllocationScenario.h"

namespace vekdb_test {

struct Finding {
  std::size_t scenario;
  allocation::FailureMode mode;
  long n;
  std::string call;  // the call that answered wrongly, or "after the run"
  std::string what;
  std::vector<const void*> frames;  // of the first failed allocation
};

struct RunContext {
  const Scenario& scenario;
  std::size_t scenarioIndex;
  const SweepPlaces& places;
  int slot;
  allocation::FailureMode mode;
  long n;
  const std::set<std::string>& originalRows;   // of the fixture
  const std::set<std::string>& faultFreeRows;  // after the fault-free run
};

// Checks what the child answered and left behind: its exit, each call, the slot's folders, the
// file's integrity and rows; runs the removal again without faults where the scenario removes.
void checkRun(const RunContext& run, int waitStatus, const ChildReport& report,
              std::vector<Finding>& findings);

}  // namespace vekdb_test
