// Everything the tool prints: aligned tables for a person, JSON for scripts, and the one line
// on stderr that names a failure, together with the exit status that goes with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace VEKWrapper {
class VEKDBCommunicator;
}

namespace vekdb_tool {

using Json = nlohmann::ordered_json;

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitNotFound = 3,
  kExitBusy = 4,
  kExitDenied = 5,
  // check and inventory: the check could not be completed (the file is damaged, is not a
  // database, or a read failed), apart from 1, which says that the check found problems.
  kExitIncomplete = 6,
};

// What a run found of a file of an older layout: the version it was at (0: none recorded), and
// whether the run brought the file itself up to date (else it read an up-to-date copy).
struct OlderLayout {
  int32_t version = 0;
  bool upgraded = false;
};

// The exit status for a VEKDB_* result code.
int exitStatusFor(int32_t result);

// A short name of a result code, as the stderr line gives it: "not found", "busy", ...
const char* resultName(int32_t result);

// A text from a database or a command line made safe for a terminal: control characters are
// shown as escapes (\n, \t, \x1b for C0 and DEL, \u009b for C1), and so is each byte that is not
// part of valid UTF-8 (\xe9). A backslash stays as it is, so that a Windows path reads as one;
// --json gives the exact text.
std::string displayText(const std::string& text);

// Whether `text` is valid UTF-8 throughout.
bool isUtf8(const std::string& text);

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
  // Whether text for a person on stdout may carry colour.
  bool colour() const { return colour_; }
  // The file this run reads, which every JSON document names from then on, made absolute so
  // that a script can use it whatever its own working directory, with the system's separators
  // (C:\data\qzvek.db for C:/data/qzvek.db on Windows). Gives that form, for the messages.
  const std::string& setDatabase(const std::string& path);

  // That the file was found of an older layout, at `version` (0: none recorded), and whether this
  // run brought it up to date: every JSON document says so from then on.
  void setOlderLayout(int32_t version, bool upgraded);
  // A remark on stderr that is no failure, in JSON mode too: "vekdb: note: MESSAGE". Never made
  // while a write lock is held.
  void note(const std::string& message) const;

  // Text for a person; dropped in JSON mode, so that stdout holds only the document. Written
  // out at once; false when stdout refused it (a full disk, a closed pipe).
  bool print(const std::string& text) const;
  // The one JSON document of the run; false as for print.
  bool printJson(const Json& document) const;

  // The database whose failed statement the failures reported from now on may be about, until
  // forget(): the last one watched and not forgotten counts.
  void watch(const VEKWrapper::VEKDBCommunicator& database);
  void forget(const VEKWrapper::VEKDBCommunicator& database);

  // Reports a failure on stderr (and as a JSON error document in JSON mode) and gives the
  // exit status. When a statement of the watched database failed with `result`, the engine's
  // message for it follows the words given, once. A busy result also says how long the tool
  // waited. `errorDocument` false keeps stdout for a document the command printed itself.
  int fail(int32_t result, const std::string& message, bool errorDocument = true) const;
  int usage(const std::string& message) const;
  // As fail() and usage(), with `fields` after the error in the JSON document.
  int failWith(int32_t result, const std::string& message, const Json& fields) const;
  int usageWith(const std::string& message, const Json& fields) const;
  // A request the tool declines on its own account (exit status 1).
  int refuse(const std::string& name, const std::string& message) const;
  // A note on stderr ("vekdb: warning: ...") that leaves the run's outcome as it is.
  void warn(const std::string& message) const;

  // Reports that stdout refused what was printed, with the system's reason and `consequence`
  // (what became of the command's work), and gives status 1.
  int outputFailed(const std::string& consequence) const;
  // The run's exit status once stdout is flushed: a write error not yet reported is, and turns
  // a success into status 1, as the core utilities do.
  int finish(int status) const;

  // A failure as the stderr line would have named it.
  struct Failure {
    std::string reason;   // "not found", "busy", ...
    std::string message;  // the rest of the line
    int status = kExitOk;
  };
  // While one lives, failures are kept instead of reported (no stderr line, no error document),
  // for a command that tells them in its own output; keptFailure() gives the first.
  class KeptFailures {
   public:
    explicit KeptFailures(Reporter& reporter) : reporter_(reporter) {
      reporter_.keeping_ = true;
      reporter_.kept_.reset();
    }
    ~KeptFailures() { reporter_.keeping_ = false; }
    KeptFailures(const KeptFailures&) = delete;
    KeptFailures& operator=(const KeptFailures&) = delete;

   private:
    Reporter& reporter_;
  };
  const std::optional<Failure>& keptFailure() const { return kept_; }

  // While one lives, a failure that would give status 1 gives kExitIncomplete instead: for the
  // commands whose answer is a check, so that one that could not be completed never reads as one
  // that found problems.
  class CheckRun {
   public:
    explicit CheckRun(Reporter& reporter) : reporter_(reporter) { reporter_.checking_ = true; }
    ~CheckRun() { reporter_.checking_ = false; }
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

   private:
    Reporter& reporter_;
  };

  // Marks the moment from which a lock's wait is counted.
  void startWaiting() { waitStart_ = std::chrono::steady_clock::now(); }

  // From hold() to release(), what fail(), usage() and refuse() report (the stderr line and the
  // error document) is kept and then written in order: for the time the tool holds the
  // database's write lock, which a stalled reader of stdout or stderr would otherwise keep from
  // every other program on the machine.
  void hold() { holding_ = true; }
  void release();

 private:
  struct HeldReport {
    int status;
    std::string name;
    int32_t result;
    std::string message;
    bool errorDocument;
    Json fields;
  };

  int report(int status, const std::string& name, int32_t result, const std::string& message,
             bool errorDocument, const Json& fields = Json::object()) const;

  // The message with the engine's words for the watched database's failed statement, when it
  // failed with `result` and the message does not give them already (a removal's puts them
  // before what became of the file).
  std::string withCause(int32_t result, const std::string& message) const;
  // A busy result's message with how long the tool waited.
  std::string withWait(int32_t result, const std::string& message) const;

  // Notes the reason of the first refused write; false when stdout refused it.
  bool written() const;
  // Status 1, or kExitIncomplete during a CheckRun.
  int failedStatus() const { return checking_ ? kExitIncomplete : kExitFailed; }

  bool json_;
  bool colour_;
  std::optional<std::string> database_;
  std::optional<OlderLayout> olderLayout_;
  std::vector<const VEKWrapper::VEKDBCommunicator*> watched_;
  std::chrono::steady_clock::time_point waitStart_;
  mutable int outputError_ = 0;  // errno of the first refused write, 0 while none
  mutable bool outputFailureReported_ = false;
  bool holding_ = false;
  mutable std::vector<HeldReport> held_;
  bool keeping_ = false;
  bool checking_ = false;
  mutable std::optional<Failure> kept_;
};

}  // namespace vekdb_tool
