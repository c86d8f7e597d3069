/*
 * Keeps a sweep's child processes running in a fixed number of slots and turns the code addresses
 * of their call stacks into readable names. The two halves share no state. Naming goes in three
 * steps: addresses are grouped by the object file that holds them, addr2line is asked once per
 * file, and each answer is matched to its address by position. Where addr2line knows no function,
 * the dynamic symbol or the bare offset stands in.
 */
#include "fault/SweepSupport.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vekdb_test {

void runChildren(int jobs, int slots, const std::function<pid_t(int slot, int job)>& start,
                 const std::function<void(int slot, int job, int waitStatus)>& finish) {
  std::map<pid_t, std::pair<int, int>> running;  // pid -> slot, job
  std::vector<int> freeSlots;
  // Pushed in descending order because slots are taken from the back: slot 0 goes out first, so a
  // run with one slot uses slot 0.
  for (int slot = slots - 1; slot >= 0; --slot) freeSlots.push_back(slot);
  int next = 0;
  // The second condition keeps the loop reaping after the last job has started; with no jobs it
  // ends at once.
  while (next < jobs || !running.empty()) {
    while (next < jobs && !freeSlots.empty()) {
      const int slot = freeSlots.back();
      freeSlots.pop_back();
      running[start(slot, next)] = {slot, next};
      ++next;
    }
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    const auto child = running.find(ended);
    // waitpid(-1) reaps any child of this process, so one that was not started here is dropped
    // without a call to `finish`.
    if (child == running.end()) continue;
    // Copied, not referenced, because the erase below destroys the map entry.
    const auto [slot, job] = child->second;
    running.erase(child);
    finish(slot, job, status);
    freeSlots.push_back(slot);
  }
}

namespace {

namespace fs = std::filesystem;

// Where a return address lies: the object file and the offset into it of the call.
struct Located {
  const void* address;
  std::string object;
  std::uintptr_t offset;
  std::string dynamicName;  // of the nearest exported symbol, if any
};

std::string hexText(std::uintptr_t value) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%zx", static_cast<std::size_t>(value));
  return hex;
}

std::string describe(const std::string& function, const Located& where,
                     const std::string& program) {
  std::string name = function.empty() || function == "??" ? where.dynamicName : function;
  if (name.empty()) name = "?+" + hexText(where.offset);
  if (where.object == program) return name;
  return name + " [" + fs::path(where.object).filename().string() + "]";
}

// addr2line's function names for the offsets, in their order; empty where it gave none.
std::vector<std::string> functionNames(const std::string& object,
                                       const std::vector<Located>& entries) {
  std::vector<std::string> names(entries.size());
  std::string command = "addr2line -C -f -e '" + object + "'";
  for (const Located& entry : entries) command += " " + hexText(entry.offset);
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // Empty names are a valid answer: `describe` then falls back for each entry.
  if (!pipe) return names;
  // Two lines per address: the function, then its file and line.
  char line[4096];
  for (std::string& name : names) {
    if (std::fgets(line, sizeof line, pipe.get()) == nullptr) break;
    name = line;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (std::fgets(line, sizeof line, pipe.get()) == nullptr) break;
  }
  return names;
}

}  // namespace

std::map<const void*, std::string> describeReturnAddresses(const std::set<const void*>& addresses) {
  std::error_code error;
  const std::string program = fs::read_symlink("/proc/self/exe", error).string();
  Dl_info self{};
  (void)dladdr(reinterpret_cast<const void*>(&numberRanges), &self);

  std::map<std::string, std::vector<Located>> byObject;
  for (const void* address : addresses) {
    // A return address lies after the call; one byte back is inside it.
    const auto* call = static_cast<const char*>(address) - 1;
    Dl_info info{};
    if (dladdr(call, &info) == 0 || info.dli_fbase == nullptr) {
      // In no loaded object: the offset is the whole address, and addr2line is not run for this
      // group.
      byObject[""].push_back({address, "", reinterpret_cast<std::uintptr_t>(call), ""});
      continue;
    }
    // dladdr names the program by how it was started, not by its path.
    const std::string object = info.dli_fbase == self.dli_fbase ? program : info.dli_fname;
    const auto offset =
        static_cast<std::uintptr_t>(call - static_cast<const char*>(info.dli_fbase));
    byObject[object].push_back(
        {address, object, offset, info.dli_sname != nullptr ? info.dli_sname : ""});
  }

  std::map<const void*, std::string> names;
  for (const auto& [object, entries] : byObject) {
    const std::vector<std::string> functions =
        object.empty() ? std::vector<std::string>(entries.size()) : functionNames(object, entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Keyed by the original return address, not the one moved back a byte, so callers can look
      // up what they passed in.
      names[entries[i].address] = describe(functions[i], entries[i], program);
    }
  }
  return names;
}

std::string numberRanges(const std::vector<long>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    // For 1, 2, 3, 9 `last` stops at index 2, giving "1-3", and the next round starts at 9. A
    // repeated number starts a new range.
    std::size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    if (last > i) text += "-" + std::to_string(numbers[last]);
    i = last + 1;
  }
  return text;
}

}  // namespace vekdb_test
