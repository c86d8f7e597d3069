#include "fault/AllocationReport.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "fault/SweepSupport.h"

namespace vekdb_test {

using allocation::FailureMode;

namespace {

// The function's name without its parameters, which for the string types fill a line each.
std::string shortName(const std::string& name) {
  const std::size_t object = std::min(name.rfind(" ["), name.size());
  const std::string function = name.substr(0, object);
  int depth = 0;
  for (std::size_t i = 0; i < function.size(); ++i) {
    const char c = function[i];
    if (c == '<' || c == '{') ++depth;
    if (c == '>' || c == '}') --depth;
    if (c != '(' || depth != 0) continue;
    if (function.compare(i, 21, "(anonymous namespace)") == 0) {
      i += 20;
    } else if (i >= 8 && function.compare(i - 8, 8, "operator") == 0) {
      ++i;
    } else {
      return function.substr(0, i) + name.substr(object);
    }
  }
  return name;
}

bool isLibraryFunction(const std::string& name) {
  for (const char* prefix : {"VEKWrapper::", "VAVORadid::", "platform::", "vekDb"}) {
    if (name.rfind(prefix, 0) == 0) return name.find(" [") == std::string::npos;
  }
  return false;
}

// The object part of a frame's name: " [libsqlite3.so.0]", empty for the program.
std::string objectOf(const std::string& name) {
  const std::size_t start = name.rfind(" [");
  return start == std::string::npos ? "" : name.substr(start);
}

std::string clipped(std::string line) {
  constexpr std::size_t kWidth = 110;
  if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
  return line;
}

// The frames up to the test's own. Shared objects without debug information name their frames
// only by the nearest exported function, so a run of them shows as its innermost and outermost
// frame: the engine's allocator and its entry point.
std::string stackText(const std::vector<const void*>& frames,
                      const std::map<const void*, std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < frames.size();) {
    const std::string& name = names.at(frames[i]);
    if (name.rfind("vekdb_test::", 0) == 0) break;
    const std::string object = objectOf(name);
    std::size_t last = i;
    while (!object.empty() && last + 1 < frames.size() &&
           objectOf(names.at(frames[last + 1])) == object) {
      ++last;
    }
    std::string line = shortName(name);
    if (last > i) {
      line = shortName(name.substr(0, name.size() - object.size())) + " ... " +
             shortName(names.at(frames[last])) + ", " + std::to_string(last - i + 1) + " frames";
    }
    text += "      " + clipped(line) + "\n";
    i = last + 1;
  }
  return text;
}

struct Place {
  std::vector<long> once;
  std::vector<long> fromThenOn;
  const Finding* first = nullptr;
};

struct Group {
  long firstN = 0;
  // By the library function that made the allocation and the library's frames above it.
  std::map<std::pair<std::string, std::string>, Place> places;
};

}  // namespace

std::vector<std::string> describeFindings(const std::vector<Finding>& findings,
                                          const std::vector<Scenario>& scenarios) {
  std::set<const void*> addresses;
  for (const Finding& finding : findings)
    addresses.insert(finding.frames.begin(), finding.frames.end());
  const std::map<const void*, std::string> names = describeReturnAddresses(addresses);

  std::map<std::tuple<std::size_t, std::string, std::string>, Group> groups;
  for (const Finding& finding : findings) {
    // The library's own frames tell the code paths apart; the engine's below them vary with
    // which of its allocations failed.
    std::string path;
    std::string origin = finding.frames.empty() ? "no failed allocation" : "";
    for (const void* frame : finding.frames) {
      if (!isLibraryFunction(names.at(frame))) continue;
      if (origin.empty()) origin = shortName(names.at(frame));
      path += " < " + shortName(names.at(frame));
    }
    if (origin.empty()) origin = shortName(names.at(finding.frames.front()));
    Group& group = groups[{finding.scenario, finding.call, finding.what}];
    Place& place = group.places[{origin, path}];
    if (place.first == nullptr) place.first = &finding;
    if (group.firstN == 0 || finding.n < group.firstN) group.firstN = finding.n;
    (finding.mode == FailureMode::kOnce ? place.once : place.fromThenOn).push_back(finding.n);
  }

  std::vector<std::pair<std::tuple<std::size_t, long, std::string>, std::string>> texts;
  for (const auto& [key, group] : groups) {
    const auto& [scenario, call, what] = key;
    std::string text = std::string(scenarios[scenario].name) + ": " + call + " " + what + "\n";
    for (const auto& [where, place] : group.places) {
      std::vector<long> once = place.once;
      std::vector<long> fromThenOn = place.fromThenOn;
      std::sort(once.begin(), once.end());
      std::sort(fromThenOn.begin(), fromThenOn.end());
      text += "  failed allocation in " + where.first + ":";
      if (!once.empty()) text += " once n=" + numberRanges(once) + ";";
      if (!fromThenOn.empty()) text += " from then on n=" + numberRanges(fromThenOn) + ";";
      text += "\n";
      text += stackText(place.first->frames, names);
    }
    texts.push_back({{scenario, group.firstN, call}, text});
  }
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> out;
  for (auto& entry : texts) out.push_back(std::move(entry.second));
  return out;
}

}  // namespace vekdb_test
