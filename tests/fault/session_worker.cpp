// One process's part in a race on the shared database file: it runs a session's calls as its
// command line orders them, so that a test can start several of them behind a barrier.
//
//   wait FD                      prints "waiting", then blocks until FD reaches end of file (the
//                                test holds the only write end; closing it releases every
//                                waiting worker at once)
//   open ro|rw                   opens a session
//   list                         lists the top-level products
//   remove CODE VERSION 32|64    removes a product
//   close                        closes the session
//
// A call that gives VEKDB_BUSY is made again. Each call prints one line on stdout,
// "<order> -> <result> busy <BUSY results before it>", a listing one more line per product;
// calls that need a session are skipped while none is open. Exit status: 0 when every call
// ended VEKDB_OK, 1 when one did not, 2 for orders it cannot read.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "vekdb.h"

namespace {

// Each BUSY result already stands for about six seconds of waiting inside the library, so a
// lock that outlasts this many retries is held for good, and the test should fail, not hang.
constexpr int kBusyRetries = 10;

bool failed = false;

void report(const std::string& order, int32_t result, int busy) {
  std::printf("%s -> %d busy %d\n", order.c_str(), static_cast<int>(result), busy);
  std::fflush(stdout);
  if (result != VEKDB_OK) failed = true;
}

int32_t retried(const std::string& order, const std::function<int32_t()>& call) {
  int busy = 0;
  int32_t result = call();
  while (result == VEKDB_BUSY && busy < kBusyRetries) {
    ++busy;
    result = call();
  }
  report(order, result, busy);
  return result;
}

void skipped(const std::string& order) {
  std::printf("%s -> skipped\n", order.c_str());
  std::fflush(stdout);
}

bool waitForRelease(const char* fdText) {
  char* end = nullptr;
  const long fd = std::strtol(fdText, &end, 10);
  if (end == fdText || *end != '\0' || fd < 0) return false;
  std::printf("waiting\n");
  std::fflush(stdout);
  char byte = 0;
  ssize_t n = 0;
  while ((n = read(static_cast<int>(fd), &byte, 1)) != 0) {
    if (n < 0 && errno != EINTR) return false;
  }
  close(static_cast<int>(fd));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* session = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string order = argv[i];
    auto remaining = [&](int words) { return argc - i - 1 >= words; };
    if (order == "wait" && remaining(1)) {
      if (!waitForRelease(argv[++i])) return 2;
    } else if (order == "open" && remaining(1)) {
      const std::string mode = argv[++i];
      if (mode != "ro" && mode != "rw") return 2;
      if (session != nullptr) return 2;
      (void)retried("open " + mode,
                    [&] { return vekDbCreateSession(&session, mode == "rw" ? 1 : 0); });
    } else if (order == "list") {
      if (session == nullptr) {
        skipped(order);
        continue;
      }
      TopLevelProduct** products = nullptr;
      int32_t* count = nullptr;
      if (retried(order, [&] { return vekDbGetAllTopLevelProducts(session, &products, &count); }) ==
          VEKDB_OK) {
        for (int32_t p = 0; p < *count; ++p) {
          std::printf("  %s %s %d %s\n", products[p]->sapCode, products[p]->productVersion,
                      static_cast<int>(products[p]->processorFamily), products[p]->status);
        }
        std::fflush(stdout);
      }
    } else if (order == "remove" && remaining(3)) {
      const std::string code = argv[i + 1];
      const std::string version = argv[i + 2];
      const std::string family = argv[i + 3];
      i += 3;
      if (family != "32" && family != "64") return 2;
      const std::string text = order + " " + code + " " + version + " " + family;
      if (session == nullptr) {
        skipped(text);
        continue;
      }
      (void)retried(text, [&] {
        return vekDbDeleteTopLevelProduct(session, code.c_str(), version.c_str(),
                                          family == "64" ? Family64Bit : Family32Bit);
      });
    } else if (order == "close") {
      if (session == nullptr) {
        skipped(order);
        continue;
      }
      (void)retried(order, [&] { return vekDbCloseSession(session); });
      session = nullptr;
    } else {
      std::fprintf(stderr, "session_worker: cannot read the order '%s'\n", order.c_str());
      return 2;
    }
  }
  if (session != nullptr) (void)vekDbCloseSession(session);
  return failed ? 1 : 0;
}
