// Session workers (session_worker.cpp) started as real processes, and the barriers that release
// them at one instant: a barrier is a pipe whose write end only the test holds, so closing it
// wakes every worker blocked on the read end at once.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vekdb_test {

class Barrier {
 public:
  Barrier() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Barrier() {
    release();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // The worker order that waits here.
  std::vector<std::string> waitOrder() const { return {"wait", std::to_string(fds_[0])}; }
  int readEnd() const { return fds_[0]; }
  void release() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

class SessionWorker {
 public:
  // Starts the worker with `orders`. It inherits the read ends of `barriers` and nothing else of
  // the test's pipes; `commonFiles`, when given, replaces its common-files folder.
  SessionWorker(const std::vector<std::string>& orders, const std::vector<const Barrier*>& barriers,
                const std::string& commonFiles = "") {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> command{VEKDB_SESSION_WORKER};
    command.insert(command.end(), orders.begin(), orders.end());
    ProgramOptions options;
    options.out = out[1];
    for (const Barrier* barrier : barriers) options.inherited.push_back(barrier->readEnd());
    if (!commonFiles.empty()) options.environment = {{"CommonProgramFiles(x86)", commonFiles}};
    process_ = std::make_unique<ChildProcess>(command, options);
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~SessionWorker() {
    process_.reset();
    if (out_ != nullptr) fclose(out_);
  }
  SessionWorker(const SessionWorker&) = delete;
  SessionWorker& operator=(const SessionWorker&) = delete;

  // The next line the worker printed, without its line end; false at the end of its output.
  bool readLine(std::string& line) {
    line.clear();
    if (out_ == nullptr) return false;
    for (int c = 0; (c = std::fgetc(out_)) != EOF;) {
      output_ += static_cast<char>(c);
      if (c == '\n') return true;
      line += static_cast<char>(c);
    }
    return !line.empty();
  }

  // Reads up to and including the next line that starts with `prefix`; false when the output
  // ends first.
  bool readThrough(const std::string& prefix) {
    for (std::string line; readLine(line);) {
      if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

  // Reads the rest of the output and gives the exit status (-1 when the worker did not exit).
  int finish() {
    for (std::string line; readLine(line);) {
    }
    return process_ != nullptr ? process_->wait().status : -1;
  }

  // Everything read so far.
  const std::string& output() const { return output_; }

  // The BUSY results that the worker's calls met before their last result.
  int busyResults() const {
    int total = 0;
    for (std::size_t at = output_.find(" busy "); at != std::string::npos;
         at = output_.find(" busy ", at + 1)) {
      total += static_cast<int>(std::strtol(output_.c_str() + at + 6, nullptr, 10));
    }
    return total;
  }

 private:
  std::unique_ptr<ChildProcess> process_;
  FILE* out_ = nullptr;
  std::string output_;
};

inline void append(std::vector<std::string>& orders, const std::vector<std::string>& more) {
  orders.insert(orders.end(), more.begin(), more.end());
}

// Runs a worker to its end without a barrier; gives the exit status, and the output in `output`.
inline int runWorkerAlone(const std::vector<std::string>& orders, const std::string& commonFiles,
                          std::string& output) {
  SessionWorker worker(orders, {}, commonFiles);
  const int status = worker.finish();
  output = worker.output();
  return status;
}

}  // namespace vekdb_test
