// Told when a statement finds the database locked by another connection and waits on, and when
// that wait is over, and asked how long it may wait: for a program that shows a person what it
// is waiting for, or cannot wait long. The library's own sessions set none.
#pragma once

#include <chrono>
#include <optional>

namespace VEKWrapper {

class BusyObserver {
 public:
  virtual ~BusyObserver() = default;
  // An attempt ran out of the busy timeout and another follows; `waited` since the first began.
  virtual void waiting(std::chrono::milliseconds waited) = 0;
  // The statement that waited has ended, whether it got the lock or gave up.
  virtual void waitOver() = 0;
  // How long one statement may wait for the lock in all, asked when the connection opens: for a
  // program a person waits on at each key (a shell's completion); none: as long as the
  // library's sessions wait.
  virtual std::optional<std::chrono::milliseconds> patience() const { return std::nullopt; }
};

}  // namespace VEKWrapper
