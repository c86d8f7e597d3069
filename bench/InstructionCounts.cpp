#include "InstructionCounts.h"

#include <cstdint>
#include <sstream>

#include "CallgrindDump.h"

namespace vekdb_bench {

namespace {

// What a dump's name starts with, and how callgrind says that a program asked for it by name.
constexpr const char* kDumpName = "vekdb ";
constexpr const char* kDumpTrigger = "Client Request: vekdb ";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether the function's qualified name starts with the prefix; the name of a template's
// instance comes after its return type ("void VEKWrapper::...").
bool namedBy(const std::string& function, const std::string& prefix) {
  return startsWith(function, prefix.c_str()) || function.find(" " + prefix) != std::string::npos;
}

// The group of a function, or -1 when it belongs to none.
int groupOf(const std::string& function) {
  const auto& groups = costGroups();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const char* prefix : groups[g].functionPrefixes) {
      if (namedBy(function, prefix)) return static_cast<int>(g);
    }
  }
  return -1;
}

// Each group's inclusive instructions: every call into the group from outside it, less the
// calls it makes into another group, which count there. (A group's work that reaches another
// group through a function of neither is counted in both; the groups below call each other
// directly.)
std::vector<uint64_t> groupCosts(const CallgrindDump& dump) {
  std::vector<int64_t> costs(costGroups().size(), 0);
  for (const auto& [arc, cost] : dump.callCost) {
    const int caller = groupOf(arc.first);
    const int callee = groupOf(arc.second);
    if (callee < 0 || caller == callee) continue;
    costs[static_cast<std::size_t>(callee)] += static_cast<int64_t>(cost);
    if (caller >= 0) costs[static_cast<std::size_t>(caller)] -= static_cast<int64_t>(cost);
  }
  std::vector<uint64_t> result;
  for (const int64_t cost : costs) result.push_back(cost > 0 ? static_cast<uint64_t>(cost) : 0);
  return result;
}

}  // namespace

const std::vector<CostGroup>& costGroups() {
  static const std::vector<CostGroup> groups = {
      {"text builders",
       {"VEKWrapper::makeValueLiteral", "VEKWrapper::makeWhereClause",
        "VEKWrapper::makeInsertOrReplaceStatement", "VEKWrapper::makeDeleteStatement",
        "VEKWrapper::makeSelectStatement", "VEKWrapper::makeSelectEverythingStatement",
        "VEKWrapper::appendSelectStatement", "VEKWrapper::appendDeleteStatement",
        "VEKWrapper::(anonymous namespace)::append",
        "VEKWrapper::(anonymous namespace)::putWhereClause",
        "VEKWrapper::(anonymous namespace)::whereClauseLength",
        "VEKWrapper::(anonymous namespace)::literalLength",
        "VEKWrapper::(anonymous namespace)::quotesIn"}},
      {"copies handed out", {"VAVORadid::IssuedBlocks::", "VEKWrapper::issueText"}},
      {"UTF-16 round trip",
       {"VAVORadid::StringUtils::utf", "platform::utf8ToWide", "platform::wideToUtf8",
        "platform::utf::", "platform::(anonymous namespace)::nativePath"}},
      {"file-system looks",
       {"VAVORadid::FileUtils::existsUtf8", "platform::pathFileExists", "platform::pathIsDirectory",
        "platform::pathIsRegularFile", "platform::pathKind", "platform::fileIdentity",
        "platform::(anonymous namespace)::statPath"}},
  };
  return groups;
}

std::string countedDumpName(const std::string& benchmark, int calls) {
  return kDumpName + benchmark + " " + std::to_string(calls);
}

bool readInstructionCounts(const std::filesystem::path& folder,
                           std::map<std::string, CountedBenchmark>& counts, std::string& error) {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    CallgrindDump dump;
    if (!readCallgrindDump(entry.path(), dump, error)) return false;
    if (!startsWith(dump.trigger, kDumpTrigger)) continue;  // the one written at the end
    std::istringstream words(dump.trigger.substr(std::string(kDumpTrigger).size()));
    std::string benchmark;
    int calls = 0;
    if (!(words >> benchmark >> calls) || calls <= 0) {
      error = "cannot tell what " + entry.path().string() + " counted";
      return false;
    }
    CountedBenchmark& counted = counts[benchmark];
    counted.perCall = static_cast<double>(dump.total) / calls;
    for (const uint64_t cost : groupCosts(dump)) {
      counted.groupPerCall.push_back(static_cast<double>(cost) / calls);
    }
  }
  if (failed) {
    error = "cannot read " + folder.string() + ": " + failed.message();
    return false;
  }
  if (counts.empty()) {
    error = "no counted profile in " + folder.string();
    return false;
  }
  return true;
}

}  // namespace vekdb_bench
