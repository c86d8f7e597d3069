/*
 * Turns the text of a callgrind profile into costs keyed by function name. Lines are taken in file
 * order and read against what earlier ones set: the number of position fields, the current
 * function and callee, and the table of compressed names that caller and callee lines share. A
 * cost line is charged to the current function itself, or to its call of the callee while a calls
 * line is waiting for its cost.
 */
#include "CallgrindDump.h"

#include <cctype>
#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

namespace vekdb_bench {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A function's name as the profile gives it: "(id) name" defines a compressed name, "(id)"
// refers to one; a recursion level's "'2" is the same function.
std::string functionName(const std::string& field, std::map<std::string, std::string>& names) {
  std::string name = field;
  // For "(3) work'2" the bracket closes at index 2, so the id is "(3)" and the name starts at
  // index 4, past the blank. The table keeps "work'2"; the level is cut off below, for definitions
  // and references alike.
  if (startsWith(field, "(")) {
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) {
      name = field.substr(close + 2);
      names[id] = name;
    } else {
      name = names[id];
    }
  }
  // Only digits running to the end count as a level; a quote used otherwise leaves the name whole.
  const std::size_t mark = name.rfind('\'');
  if (mark != std::string::npos && mark + 1 < name.size() &&
      name.find_first_not_of("0123456789", mark + 1) == std::string::npos) {
    name.erase(mark);
  }
  return name;
}

// The first event of a cost line, after its `positions` position fields.
bool firstEvent(const std::string& line, std::size_t positions, uint64_t& cost) {
  std::istringstream fields(line);
  std::string field;
  for (std::size_t i = 0; i < positions; ++i) {
    if (!(fields >> field)) return false;
  }
  cost = 0;
  if (!(fields >> field)) return true;  // an event left out is zero
  try {
    cost = std::stoull(field);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

// Costs are added to what dump already holds, so pass an empty one. After a false return it may be
// partly filled.
bool readCallgrindDump(const std::filesystem::path& file, CallgrindDump& dump, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::map<std::string, std::string> names;
  std::size_t positions = 1;
  std::string function;
  std::string callee;
  bool callFollows = false;
  bool sawEvents = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (startsWith(line, "positions:")) {
      std::istringstream words(line.substr(10));
      std::string word;
      // "positions: instr line" gives 2, so the cost in "0x10 5 7" is 7.
      positions = 0;
      while (words >> word) ++positions;
    } else if (startsWith(line, "events:")) {
      std::istringstream words(line.substr(7));
      std::string first;
      words >> first;
      if (first != "Ir") {
        error = file.string() + " does not count instructions first";
        return false;
      }
      sawEvents = true;
    } else if (startsWith(line, "desc: Trigger: ")) {
      dump.trigger = line.substr(15);
    } else if (startsWith(line, "totals:") || startsWith(line, "summary:")) {
      uint64_t total = 0;
      // The keyword takes the place of the one position field. If both lines occur, the later one
      // sets the total.
      if (!firstEvent(line, 1, total)) {
        error = "cannot read the total of " + file.string();
        return false;
      }
      dump.total = total;
    } else if (startsWith(line, "fn=")) {
      function = functionName(line.substr(3), names);
    } else if (startsWith(line, "cfn=")) {
      callee = functionName(line.substr(4), names);
    } else if (startsWith(line, "calls=")) {
      // The numbers on this line are not used; the next cost line carries the cost of the call.
      callFollows = true;
    } else if (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '+' ||
               line[0] == '-' || line[0] == '*') {
      uint64_t cost = 0;
      if (!firstEvent(line, positions, cost)) {
        error = "cannot read the cost line \"" + line + "\" of " + file.string();
        return false;
      }
      if (callFollows) {
        // Summed, because a pair may occur at several call sites and recursion levels share one
        // name.
        dump.callCost[{function, callee}] += cost;
      } else {
        dump.selfCost[function] += cost;
      }
      callFollows = false;
    }
    // Everything else (objects, files, header lines) says nothing about the counts.
  }
  if (!sawEvents) {
    error = file.string() + " is not a callgrind profile";
    return false;
  }
  return true;
}

}  // namespace vekdb_bench
