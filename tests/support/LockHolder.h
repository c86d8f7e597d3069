// Holds a lock on a database file from another process, as a second installer would.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace vekdb_test {

class LockHolder {
 public:
  // Starts a process that opens the file, runs `beginStatement` (for instance "BEGIN EXCLUSIVE")
  // and holds the lock for `holdMilliseconds` (forever when negative) before it commits. The
  // constructor returns once the lock is held.
  LockHolder(const std::string& path, int holdMilliseconds,
             const std::string& beginStatement = "BEGIN EXCLUSIVE");
  ~LockHolder();  // ends the process, releasing the lock
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holding() const { return holding_; }
  // Waits for the process to end on its own.
  void wait();

 private:
  std::unique_ptr<ChildProcess> holder_;
  bool holding_ = false;
};

}  // namespace vekdb_test
