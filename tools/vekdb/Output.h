// Everything the tool prints: aligned tables for a person, JSON for scripts, and the one line
// on stderr that names a failure, together with the exit status that goes with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vekdb_tool {

using Json = nlohmann::ordered_json;

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitNotFound = 3,
  kExitBusy = 4,
  kExitDenied = 5,
};

// The exit status for a VEKDB_* result code.
int exitStatusFor(int32_t result);

// A short name of a result code, as the stderr line gives it: "not found", "busy", ...
const char* resultName(int32_t result);

// A database text made safe for a terminal: control characters are shown as escapes.
std::string displayText(const std::string& text);

// Columns of texts, each column as wide as its widest cell (counted in code points).
class Table {
 public:
  explicit Table(std::vector<std::string> headers);
  void addRow(std::vector<std::string> cells);
  bool empty() const { return rows_.empty(); }
  // Every line begins with `indent`; no trailing spaces.
  std::string render(const std::string& indent = "") const;

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
};

// Writes to stdout and stderr for one run of the tool.
class Reporter {
 public:
  explicit Reporter(bool json);

  bool json() const { return json_; }

  // Text for a person; dropped in JSON mode, so that stdout holds only the document.
  void print(const std::string& text) const;
  // The one JSON document of the run.
  void printJson(const Json& document) const;

  // Reports a failure on stderr (and as a JSON error document in JSON mode) and gives the
  // exit status. A busy result also says how long the tool waited. `errorDocument` false
  // keeps stdout for a document the command printed itself.
  int fail(int32_t result, const std::string& message, bool errorDocument = true) const;
  int usage(const std::string& message) const;
  // A request the tool declines on its own account (exit status 1).
  int refuse(const std::string& name, const std::string& message) const;

  // Marks the moment from which a lock's wait is counted.
  void startWaiting() { waitStart_ = std::chrono::steady_clock::now(); }

 private:
  int report(int status, const std::string& name, int32_t result, const std::string& message,
             bool errorDocument) const;

  bool json_;
  std::chrono::steady_clock::time_point waitStart_;
};

}  // namespace vekdb_tool
