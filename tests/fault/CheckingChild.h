// A forked child that runs checks of its own and hands back what failed, optionally as an
// unprivileged user and under a time limit. The test framework's assertions do not travel out
// of a forked process, so the child writes its failures as text into a pipe.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace vekdb_test {

// Failed checks and notes of a child, one line each.
class ChildChecks {
 public:
  void expectTrue(bool holds, const std::string& what) {
    if (!holds) text_ += what + "\n";
  }
  void expectEq(int64_t actual, int64_t expected, const std::string& what) {
    if (actual != expected) {
      text_ +=
          what + ": " + std::to_string(actual) + ", expected " + std::to_string(expected) + "\n";
    }
  }
  // Something worth reporting that is not a failure; it travels back as a note.
  void note(const std::string& text) { text_ += kNotePrefix + text + "\n"; }
  const std::string& text() const { return text_; }

  static constexpr const char* kNotePrefix = "# ";

 private:
  std::string text_;
};

struct ChildReport {
  enum Outcome { kFinished, kCannotDropRoot, kTimedOut, kCrashed };
  Outcome outcome = kCrashed;
  std::string failures;  // the child's failed checks, or what became of it
  std::string notes;     // what the child noted, one line each

  // Every check held and the child ended on its own.
  bool passed() const { return outcome == kFinished && failures.empty(); }
};

class CheckingChild {
 public:
  // Forks at once; the body runs in the child.
  CheckingChild(const std::function<void(ChildChecks&)>& body, ChildOptions options)
      : options_(options) {
    int report[2];
    if (pipe(report) != 0) return;
    child_ = std::make_unique<ChildProcess>(
        [&] {
          close(report[0]);
          ChildChecks checks;
          body(checks);
          const std::string& text = checks.text();
          for (size_t written = 0; written < text.size();) {
            const ssize_t n = write(report[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
          }
          close(report[1]);
          return 0;
        },
        options);
    close(report[1]);
    if (child_->started()) {
      reportFd_ = report[0];
    } else {
      close(report[0]);
    }
  }
  ~CheckingChild() {
    if (reportFd_ >= 0) close(reportFd_);
  }
  CheckingChild(const CheckingChild&) = delete;
  CheckingChild& operator=(const CheckingChild&) = delete;

  // Waits for the child to end and gives its report.
  ChildReport finish() {
    ChildReport report;
    if (child_ == nullptr || !child_->started()) {
      report.failures = "the child could not be started";
      return report;
    }
    char buffer[512];
    for (ssize_t n; (n = read(reportFd_, buffer, sizeof buffer)) > 0;) {
      report.failures.append(buffer, static_cast<size_t>(n));
    }
    close(reportFd_);
    reportFd_ = -1;
    splitNotes(report);
    const ChildEnd end = child_->wait();
    if (end.status == 0) {
      report.outcome = ChildReport::kFinished;
    } else if (end.status == kCannotDropRootStatus) {
      report.outcome = ChildReport::kCannotDropRoot;
      report.failures = "could not switch to user " + std::to_string(kNobody);
    } else if (end.status == kLeakedStatus) {
      report.failures += "the child leaked (the sanitizer's report is above)";
    } else if (end.signal == SIGALRM) {
      report.outcome = ChildReport::kTimedOut;
      report.failures += "hung: no answer within " + std::to_string(options_.timeLimitSeconds) +
                         " s (killed by the alarm)";
    } else {
      report.failures += end.signal != 0 ? "crashed with signal " + std::to_string(end.signal)
                                         : "ended with status " + std::to_string(end.status);
    }
    return report;
  }

 private:
  static void splitNotes(ChildReport& report) {
    std::string failures;
    const std::string prefix = ChildChecks::kNotePrefix;
    for (size_t start = 0; start < report.failures.size();) {
      size_t end = report.failures.find('\n', start);
      end = end == std::string::npos ? report.failures.size() : end + 1;
      const std::string line = report.failures.substr(start, end - start);
      if (line.compare(0, prefix.size(), prefix) == 0) {
        report.notes += line.substr(prefix.size());
      } else {
        failures += line;
      }
      start = end;
    }
    report.failures = failures;
  }

  ChildOptions options_;
  std::unique_ptr<ChildProcess> child_;
  int reportFd_ = -1;
};

inline ChildReport runChecksInChild(const std::function<void(ChildChecks&)>& body,
                                    ChildOptions options = {}) {
  return CheckingChild(body, options).finish();
}

}  // namespace vekdb_test
