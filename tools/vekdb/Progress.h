// A line on stderr that tells a person at a terminal what the tool is doing while a step takes
// longer than about a second (a large graph, a removal, a check, a lock waited out), erased
// again when the step ends. Nothing is shown when stderr is not a terminal.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vekdb_tool {

class ProgressLine {
 public:
  // Starts timing the step named by `what` ("checking FILE"). While another step's line is
  // active, this one shows nothing of its own: the outer step is what the person waits for.
  explicit ProgressLine(const std::string& what);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Stops the active line and erases it, if one shows: before anything else goes to stderr.
  static void eraseActive();

 private:
  void show();
  void stop();

  std::string what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::size_t shownLength_ = 0;  // of the line on the terminal, 0 while none shows
  std::thread thread_;
};

}  // namespace vekdb_tool
