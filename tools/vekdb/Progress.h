// A line on stderr that tells a person at a terminal what the tool is doing while a step takes
// longer than about a second (a large graph, a removal, a check, a lock waited out), erased
// again when the step ends. Nothing is shown when stderr is not a terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "util/BusyObserver.h"

namespace vekdb_tool {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts timing the step named by `what` ("checking FILE"). While another step's line is
  // active, this one shows nothing of its own: the outer step is what the person waits for.
  explicit ProgressLine(const std::string& what);
  // A wait inside a step (a lock held elsewhere), which the step's own line would not explain:
  // shown at once, counting from `since`, in place of the active line, which comes back when
  // this one goes.
  ProgressLine(const std::string& what, Clock::time_point since);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Stops the active line and erases it, if one shows: before anything else goes to stderr.
  static void eraseActive();

 private:
  void start();
  void show();
  void stop();

  std::string what_;
  Clock::time_point since_;
  Clock::duration delay_;
  ProgressLine* interrupted_ = nullptr;  // the line this one stands in for
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::size_t shownLength_ = 0;  // of the line on the terminal, 0 while none shows
  std::thread thread_;
};

// Shows "waiting for another program's lock on FILE" while the connection it watches waits out
// a lock.
class LockWaitLine : public VEKWrapper::BusyObserver {
 public:
  void setPath(const std::string& path) { path_ = path; }
  void setPatience(std::chrono::milliseconds patience) { patience_ = patience; }
  void waiting(std::chrono::milliseconds waited) override;
  void waitOver() override { line_.reset(); }
  std::optional<std::chrono::milliseconds> patience() const override { return patience_; }

 private:
  std::string path_;
  std::optional<std::chrono::milliseconds> patience_;
  std::optional<ProgressLine> line_;
};

}  // namespace vekdb_tool
