/*
 * Judges what one scenario run with injected allocation failures did, from the child's exit
 * status, its report and the files it left. checkRun gives each check a function that turns a call
 * name and a text into a Finding marked with the run and the reported frames. The checks go from
 * the process to its answers, then to the folders and last to the rows. That order matters,
 * because the row check may open a session in this process and repeat the removal, which changes
 * the very files the folder check looks at.
 */
#include "fault/AllocationChecks.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

#include "support/Files.h"
#include "support/Tables.h"

namespace vekdb_test {

namespace fs = std::filesystem;
using allocation::FailureMode;

namespace {

// This label and the next take the place of a call name in findings that belong to no single
// recorded call.
constexpr const char* kAfterTheRun = "after the run";
constexpr const char* kCleanRerun = "the clean re-run";
// Relative to the common-files folder and with forward slashes, the form in which entriesUnder
// returns its paths.
constexpr const char* kDatabaseEntry = "Zarbo/vorn/qzvek.db";

std::string codeName(int32_t code) {
  switch (code) {
    case VEKDB_OK:
      return "VEKDB_OK";
    case VEKDB_INVALID_ARGUMENT:
      return "VEKDB_INVALID_ARGUMENT";
    case VEKDB_OUT_OF_MEMORY:
      return "VEKDB_OUT_OF_MEMORY";
    case VEKDB_IO_ERROR:
      return "VEKDB_IO_ERROR";
    case VEKDB_CORRUPT:
      return "VEKDB_CORRUPT";
    case VEKDB_CONSTRAINT:
      return "VEKDB_CONSTRAINT";
    case VEKDB_NOT_FOUND:
      return "VEKDB_NOT_FOUND";
    case VEKDB_PERMISSION_DENIED:
      return "VEKDB_PERMISSION_DENIED";
    case VEKDB_FAILED:
      return "VEKDB_FAILED";
    case VEKDB_BUSY:
      return "VEKDB_BUSY";
    case VEKDB_NO_SESSION:
      return "VEKDB_NO_SESSION";
    // An unlisted code is still reported with its number, so that a finding never hides it.
    default:
      return "code " + std::to_string(code);
  }
}

// What a call may leave in its outputs when it ran out of memory.
bool fitsOutOfMemory(Call call, const std::string& answer) {
  switch (call) {
    case Call::kOpenWritable:
    case Call::kOpenReadOnly:
    case Call::kListing:
      // Opening and listing have to leave the caller's outputs as they were when memory runs out.
      return answer == kUntouched;
    // Once the session is found a new text is promised, the empty one on failure; issuing it
    // may itself run out of memory.
    case Call::kMetaInfo:
    case Call::kInstallDir:
      return answer.empty() || answer == kUntouched;
    // Neither call has an output, so there is nothing to compare besides the result code.
    case Call::kRemoval:
    case Call::kClose:
      return true;
  }
  return false;
}

// std::set iterates in sorted order, which set_difference needs. With {a, b} expected and {b, c}
// found, the text is "1 rows missing (e.g. a), 1 rows too many (e.g. c)". One example from each
// side keeps a finding short.
std::string rowDifference(const std::set<std::string>& actual,
                          const std::set<std::string>& expected) {
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::string text = std::to_string(missing.size()) + " rows missing";
  if (!missing.empty()) text += " (e.g. " + missing.front() + ")";
  text += ", " + std::to_string(extra.size()) + " rows too many";
  if (!extra.empty()) text += " (e.g. " + extra.front() + ")";
  return text;
}

// One connection per look at a file (the test helpers open one per query), that never creates
// the file and, being writable, rolls back a journal that a crashed child left.
class FileReader {
 public:
  explicit FileReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      // SQLite usually gives out a handle even when opening fails, and that handle has to be
      // closed too. Setting the member to null afterwards marks the reader as unusable and keeps
      // the destructor from closing it twice.
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~FileReader() { sqlite3_close(db_); }
  // A copy would share the connection, and both destructors would close it.
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Each row as its cells joined by '|' after `prefix`; a failed query as one "<error: ...>".
  std::vector<std::string> rows(const std::string& sql, const std::string& prefix = "") const {
    std::vector<std::string> out;
    // Failures come back as a row of text, so a caller's comparison with the value it expects
    // fails and the reason shows up in the finding.
    if (db_ == nullptr) return {"<error: cannot open>"};
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return {std::string("<error: ") + sqlite3_errmsg(db_) + ">"};
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row = prefix;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // The separator also follows the prefix: cells 1 and NULL give "t|1|<null>" after the
        // prefix "t" and "1|<null>" without one.
        if (i > 0 || !prefix.empty()) row += "|";
        // The pointer is null for SQL NULL and stays valid only until the next step, so the text
        // is copied into the row at once.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row += text != nullptr ? text : "<null>";
      }
      out.push_back(row);
    }
    // An error in mid-query is added after the rows already read. The message is fetched before
    // the statement is finalized.
    if (step != SQLITE_DONE) out.push_back(std::string("<error: ") + sqlite3_errmsg(db_) + ">");
    sqlite3_finalize(statement);
    return out;
  }

  std::string value(const std::string& sql) const {
    const std::vector<std::string> all = rows(sql);
    return all.empty() ? "<none>" : all.front();
  }

 private:
  sqlite3* db_ = nullptr;
};

// Uses the overloads with an error code, so a folder that does not exist gives an empty set
// instead of an exception. An error on the way ends the walk with what was found so far.
std::set<std::string> entriesUnder(const fs::path& folder) {
  std::set<std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    entries.insert(it->path().lexically_relative(folder).generic_string());
  }
  return entries;
}

// Steps and their records share one index. The result is null when the scenario has no removal, so
// the caller has to be sure that there is one.
const StepRecord* removalRecord(const Scenario& scenario, const ChildReport& report) {
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    if (scenario.steps[i].call == Call::kRemoval) return &report.steps[i];
  }
  return nullptr;
}

}  // namespace

namespace {

std::string withAnswer(int32_t result, const std::string& answer) {
  return codeName(result) + (answer.empty() ? "" : " and '" + answer + "'");
}

using Add = std::function<void(const std::string& call, const std::string& what)>;

// Adds at most one finding. A signal is tested first, and the finished flag also catches a child
// that exits with status 0 before it has done its steps.
void checkProcess(const RunContext& run, int waitStatus, const ChildReport& report,
                  const Add& add) {
  if (WIFSIGNALED(waitStatus)) {
    add("the process", "was ended by signal " + std::to_string(WTERMSIG(waitStatus)) + " (" +
                           strsignal(WTERMSIG(waitStatus)) + ")");
  } else if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0 || !report.finished) {
    add("the process", "ended early, exit status " + std::to_string(WEXITSTATUS(waitStatus)));
  } else if (run.mode != FailureMode::kCountOnly && !report.faultHit) {
    // A run that was to fail an allocation but never got there has tested nothing, so it is
    // reported against the harness. Runs that only count are exempt because they inject no
    // failure.
    add("the harness", "never reached allocation n: the runs do not allocate alike");
  }
}

void checkAnswers(const RunContext& run, const ChildReport& report, const Add& add) {
  for (std::size_t i = 0; i < run.scenario.steps.size(); ++i) {
    const Step& step = run.scenario.steps[i];
    const StepRecord& record = report.steps[i];
    if (!record.ran) continue;  // its session never opened
    const std::string expected = expectedAnswer(step, run.places);
    const std::string answer = record.answer;
    // Two outcomes are accepted: exactly the fault-free answer, or VEKDB_OUT_OF_MEMORY with
    // outputs that suit it. Turning a failed allocation into, say, VEKDB_NOT_FOUND is therefore a
    // finding.
    if (record.result == step.result && answer == expected) continue;
    if (record.result == VEKDB_OUT_OF_MEMORY && fitsOutOfMemory(step.call, answer)) continue;
    add(callName(step.call), "gave " + withAnswer(record.result, answer) +
                                 " (fault-free: " + withAnswer(step.result, expected) + ")");
  }
}

// Only the database folders, and the file where the fixture had one, may be there.
void checkFolders(const RunContext& run, const Add& add) {
  const std::string path = run.places.databasePath(run.slot);
  // Decides how the database file is treated below: it must still be there if the fixture supplied
  // it, and should be gone again if the session made it.
  const bool keepsFile = run.scenario.fixture != Fixture::kNoFile;
  const std::set<std::string> entries = entriesUnder(run.places.commonFiles(run.slot));
  for (const std::string& entry : entries) {
    if (entry == "Zarbo" || entry == "Zarbo/vorn" || (keepsFile && entry == kDatabaseEntry)) {
      continue;
    }
    if (entry == kDatabaseEntry) {
      // With memory gone for good the close cannot look inside the file it made, and keeping a
      // file is always the safe answer; it must then hold nothing but the schema.
      if (run.mode == FailureMode::kFromThenOn && allRows(path).empty() &&
          FileReader(path).value("SELECT count(*) FROM sqlite_master") != "0") {
        continue;
      }
      std::error_code error;
      add(kAfterTheRun,
          "the file it created was left behind: " + std::to_string(fs::file_size(path, error)) +
              " bytes, " + FileReader(path).value("SELECT count(*) FROM sqlite_master") +
              " schema objects, " + std::to_string(allRows(path).size()) + " record rows");
    } else {
      add(kAfterTheRun, "left " + entry + " in the common-files folder");
    }
  }
  // A file that was there before must survive whatever failed.
  if (keepsFile && entries.count(kDatabaseEntry) == 0) add(kAfterTheRun, "the file is gone");
  // Nothing at all may appear here, for instance a file created under a relative path.
  for (const std::string& entry : entriesUnder(run.places.workingDir(run.slot))) {
    add(kAfterTheRun, "made " + entry + " in the working directory");
  }
  if (fileExists(path)) {
    const std::string integrity = FileReader(path).value("PRAGMA integrity_check");
    if (integrity != "ok") add(kAfterTheRun, "integrity_check gives: " + integrity);
  }
}

// What the faulted run left, and what a removal run again without faults leaves.
void checkRows(const RunContext& run, const ChildReport& report, const Add& add) {
  const std::string path = run.places.databasePath(run.slot);
  const std::set<std::string> rows = allRows(path);
  // Without a removal in a writable session the rows have to be exactly the original ones, and
  // there is nothing to run again.
  if (!removesInWritableSession(run.scenario)) {
    if (rows != run.originalRows) {
      add(kAfterTheRun, "the rows changed: " + rowDifference(rows, run.originalRows));
    }
    return;
  }
  const StepRecord* removal = removalRecord(run.scenario, report);
  // The step records count only if the child finished. If the removal gave an error or the child
  // died, the rows are not judged here but after the clean re-run.
  if (report.finished && !removal->ran && rows != run.originalRows) {
    add(kAfterTheRun,
        "the rows changed though no removal ran: " + rowDifference(rows, run.originalRows));
  }
  // VEKDB_OK promises the complete removal, so a partial one must not be reported that way.
  if (report.finished && removal->ran && removal->result == VEKDB_OK && rows != run.faultFreeRows) {
    add(callName(Call::kRemoval), "gave VEKDB_OK but left other rows than a fault-free run: " +
                                      rowDifference(rows, run.faultFreeRows));
  }

  // Selects the run's own folders for this process, so the session below opens the file that the
  // child left.
  useSlot(run.places, run.slot);
  const char* session = nullptr;
  const int32_t opened = vekDbCreateSession(&session, 1);
  if (opened != VEKDB_OK) {
    add(kCleanRerun, std::string(callName(Call::kOpenWritable)) + " gave " + codeName(opened));
  } else {
    const int32_t removed =
        vekDbDeleteTopLevelProduct(session, kRemovedProduct, kRemovedVersion, Family64Bit);
    // The removal has to succeed again even if the faulted run had already completed it.
    if (removed != VEKDB_OK) {
      add(kCleanRerun, std::string(callName(Call::kRemoval)) + " gave " + codeName(removed));
    }
    // Closes the session even after a failed removal, so that the rows are read with no session
    // left open on the file.
    const int32_t closed = vekDbCloseSession(session);
    if (closed != VEKDB_OK) {
      add(kCleanRerun, std::string(callName(Call::kClose)) + " gave " + codeName(closed));
    }
  }
  const std::set<std::string> finished = allRows(path);
  // However far the faulted run got, a repeated removal must end with the same rows as a run
  // without faults.
  if (finished != run.faultFreeRows) {
    add(kCleanRerun,
        "left other rows than a fault-free run: " + rowDifference(finished, run.faultFreeRows));
  }
}

}  // namespace

void checkRun(const RunContext& run, int waitStatus, const ChildReport& report,
              std::vector<Finding>& findings) {
  // Captures by reference, which works because the checks use the function only while checkRun is
  // running. The frames are copied, so a finding does not depend on the report afterwards.
  const Add add = [&](const std::string& call, const std::string& what) {
    findings.push_back(
        {run.scenarioIndex, run.mode, run.n, call, what,
         std::vector<const void*>(report.frames, report.frames + report.frameCount)});
  };
  checkProcess(run, waitStatus, report, add);
  // An unfinished child has no dependable answers, but what it left on disk is still checked.
  if (report.finished) checkAnswers(run, report, add);
  checkFolders(run, add);
  // Without a file in the fixture there are no original rows to compare with, and checkFolders
  // already deals with a file left behind.
  if (run.scenario.fixture != Fixture::kNoFile) checkRows(run, report, add);
}

}  // namespace vekdb_test
