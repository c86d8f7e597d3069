// Database files as other programs, damage and odd machines leave them: what every command of
// the tool must survive. Each is small and written from nothing by the test.
#pragma once

#include <string>
#include <vector>

namespace vekdb_test {

// A lock another process holds on the file while the tool runs.
enum class HeldLock { kNone, kExclusive, kImmediate };

struct HostileFile {
  const char* name;  // the test case's name
  void (*write)(const std::string& path);
  // CODE VERSION FAMILY as typed for each product the commands name, one after the other.
  std::vector<std::vector<std::string>> products;
  HeldLock lock = HeldLock::kNone;
  // The file may not be written by the caller: its mode on POSIX (the tool then runs as the
  // unprivileged user, since root writes any file), its read-only attribute on Windows.
  bool readOnly = false;
  // The file's path holds blanks and quotes, and on POSIX is given relative to the working
  // folder, so that the argument after --db begins with a dash.
  bool oddPath = false;
};

// Every kind, in a fixed order.
const std::vector<HostileFile>& hostileFiles();

// The installation the kinds start from, at `path` in the current layout:
//   A 1.0 64Bit (top-level) uses B 1.0 64Bit, which uses C 1.0 32Bit; each has a Name, A an
//   InstallDir that does not exist, a package with a Size and a user action.
void writeSmallInstallation(const std::string& path);

}  // namespace vekdb_test
