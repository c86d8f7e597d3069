// Removing registered paths when the process is interrupted, with POSIX signals.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/ToolPlatform.h"
#include "platform/posix/Utf.h"

namespace platform {

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The paths in their native form, converted when registered: a signal handler may not allocate.
char registeredPaths[kInterruptRemovals][PATH_MAX];
// Entries below this count are complete; the handler reads nothing above it.
std::atomic<int> registeredCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the count lock-free");

bool handlersInstalled = false;

// Only async-signal-safe calls: unlink, rmdir, signal and raise.
void removeRegisteredPaths(int signalNumber) {
  const int savedError = errno;
  for (int i = registeredCount.exchange(0); i-- > 0;) {
    if (::unlink(registeredPaths[i]) != 0 && (errno == EISDIR || errno == EPERM)) {
      ::rmdir(registeredPaths[i]);
    }
  }
  errno = savedError;
  // Ended as the signal would have ended the process, so the parent sees which one it was. The
  // signal is blocked while its handler runs and arrives once the handler returns.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void installHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  failWritesToClosedPipes();
  struct sigaction action {};
  action.sa_handler = removeRegisteredPaths;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kInterruptSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kInterruptSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, &action, &previous) != 0) continue;
    // A signal ignored when the process started (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) ::sigaction(signalNumber, &previous, nullptr);
  }
}

}  // namespace

bool removeOnInterrupt(const char16_t* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return false;
  }
  installHandlers();
  const int index = registeredCount.load();
  if (index >= static_cast<int>(kInterruptRemovals)) {
    errno = ENOBUFS;
    return false;
  }
  char* slot = registeredPaths[index];
  if (!utf::toUtf8(path, utf::length(path), slot, PATH_MAX) || slot[0] == '\0') {
    errno = ENAMETOOLONG;
    return false;
  }
  // The entry is written in full before the handler can see it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  registeredCount.store(index + 1);
  return true;
}

void forgetInterruptRemovals() { registeredCount.store(0); }

void failWritesToClosedPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
