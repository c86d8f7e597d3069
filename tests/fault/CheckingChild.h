// A forked child that runs checks of its own and hands back what failed, optionally as an
// unprivileged user and under a time limit. The test framework's assertions do not travel out
// of a forked process, so the child writes its failures as text into a pipe.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VEKDB_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEKDB_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(VEKDB_TEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace vekdb_test {

// The user and group the unprivileged cases run as.
inline constexpr uid_t kNobody = 65534;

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

struct ChildOptions {
  bool unprivileged = false;      // give up root for kNobody before the checks
  unsigned timeLimitSeconds = 0;  // killed by SIGALRM after this long; 0 for no limit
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
    child_ = fork();
    if (child_ == 0) {
      close(report[0]);
      if (options.timeLimitSeconds > 0) alarm(options.timeLimitSeconds);
      if (options.unprivileged && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                                   setuid(kNobody) != 0 || geteuid() != kNobody)) {
        _exit(kCannotDropRootStatus);
      }
      // A process that changed its user may not be inspected, not even by its own leak check.
      if (options.unprivileged) (void)prctl(PR_SET_DUMPABLE, 1);
      ChildChecks checks;
      body(checks);
#if defined(VEKDB_TEST_LEAK_CHECK)
      // The child leaves with _exit, which skips the sanitizer's check at exit.
      checks.expectTrue(__lsan_do_recoverable_leak_check() == 0,
                        "the child leaked (the sanitizer's report is above)");
#endif
      const std::string& text = checks.text();
      for (size_t written = 0; written < text.size();) {
        const ssize_t n = write(report[1], text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(report[1]);
    if (child_ < 0) {
      close(report[0]);
    } else {
      reportFd_ = report[0];
    }
  }
  ~CheckingChild() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      (void)finish();
    }
  }
  CheckingChild(const CheckingChild&) = delete;
  CheckingChild& operator=(const CheckingChild&) = delete;

  // Waits for the child to end and gives its report.
  ChildReport finish() {
    ChildReport report;
    if (child_ <= 0) {
      report.failures = "the child could not be started";
      return report;
    }
    char buffer[512];
    for (ssize_t n; (n = read(reportFd_, buffer, sizeof buffer)) > 0;) {
      report.failures.append(buffer, static_cast<size_t>(n));
    }
    close(reportFd_);
    splitNotes(report);
    int status = 0;
    const bool waited = waitpid(child_, &status, 0) == child_;
    child_ = -1;
    if (waited && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      report.outcome = ChildReport::kFinished;
    } else if (waited && WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRootStatus) {
      report.outcome = ChildReport::kCannotDropRoot;
      report.failures = "could not switch to user " + std::to_string(kNobody);
    } else if (waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      report.outcome = ChildReport::kTimedOut;
      report.failures += "hung: no answer within " + std::to_string(options_.timeLimitSeconds) +
                         " s (killed by the alarm)";
    } else {
      report.failures += waited && WIFSIGNALED(status)
                             ? "crashed with signal " + std::to_string(WTERMSIG(status))
                             : "ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return report;
  }

 private:
  static constexpr int kCannotDropRootStatus = 77;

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
  pid_t child_ = -1;
  int reportFd_ = -1;
};

inline ChildReport runChecksInChild(const std::function<void(ChildChecks&)>& body,
                                    ChildOptions options = {}) {
  return CheckingChild(body, options).finish();
}

}  // namespace vekdb_test
