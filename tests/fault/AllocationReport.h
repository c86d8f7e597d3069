// The report of the allocation-failure sweep: its findings grouped by what went wrong and by
// where the failing allocation was made.
#pragma once

#include <string>
#include <vector>

#include "fault/AllocationChecks.h"

namespace vekdb_test {

// One text per distinct finding: the scenario, the call and what it gave, and for each place
// the failing allocation was made the modes and n that showed it, with the call stack of the
// first.
std::vector<std::string> describeFindings(const std::vector<Finding>& findings,
                                          const std::vector<Scenario>& scenarios);

}  // namespace vekdb_test
