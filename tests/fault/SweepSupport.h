// What a sweep over many child processes needs: running them a few at a time, and naming the
// code addresses their call stacks hold.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vekdb_test {

// Runs `jobs` children, at most `slots` at once. `start(slot, job)` forks one and gives its
// process id; `finish(slot, job, waitStatus)` runs in this process after that child ended,
// before its slot is given to the next job.
void runChildren(int jobs, int slots, const std::function<pid_t(int slot, int job)>& start,
                 const std::function<void(int slot, int job, int waitStatus)>& finish);

// For each return address of this process, "function [object]" for the call it returns from
// (the object left out for the program itself).
std::map<const void*, std::string> describeReturnAddresses(const std::set<const void*>& addresses);

// Ascending numbers as ranges: "1-4, 9, 12-13".
std::string numberRanges(const std::vector<long>& numbers);

}  // namespace vekdb_test
