// Told when a statement finds the database locked by another connection and waits on, and when
// that wait is over: for a program that shows a person what it is waiting for. The library's
// own sessions set none.
#pragma once

#include <chrono>

namespace VEKWrapper {

class BusyObserver {
 public:
  virtual ~BusyObserver() = default;
  // An attempt ran out of the busy timeout and another follows; `waited` since the first began.
  virtual void waiting(std::chrono::milliseconds waited) = 0;
  // The statement that waited has ended, whether it got the lock or gave up.
  virtual void waitOver() = 0;
};

}  // namespace VEKWrapper
