// A scenario of the allocation-failure sweep: a fixture in a common-files folder of its own and
// a run of calls through the C interface, each with its fault-free result and answer. A child
// process runs it with the allocation shim armed and leaves what it saw in a report that the
// parent reads from shared memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fault/AllocationShim.h"
#include "vekdb.h"

namespace vekdb_test {

enum class Call {
  kOpenWritable,
  kOpenReadOnly,
  kMetaInfo,
  kInstallDir,
  kListing,
  kRemoval,
  kClose
};

// The call as the report names it, e.g. "vekDbCreateSession(writable)".
const char* callName(Call call);

enum class Fixture {
  kNoFile,      // an empty common-files folder
  kSchemaOnly,  // a file of the current schema without records, made by another installer
  kInstalled,   // a product using one dependency of its own and one it shares with another
};

// The product the scenarios ask about and remove.
inline constexpr const char* kRemovedProduct = "APP";
inline constexpr const char* kRemovedVersion = "1.0";

// Answers that stand for something other than a text.
inline constexpr const char* kUntouched = "<untouched>";  // the output was left as it was
inline constexpr const char* kSessionAnswer = "<session>";
inline constexpr const char* kInstallDirAnswer = "<install dir>";

struct Step {
  Call call;
  int32_t result;                // of the fault-free run
  const char* answer = nullptr;  // of the fault-free run; null: what the call gives by default
};

struct Scenario {
  const char* name;
  Fixture fixture;
  std::vector<Step> steps;
};

// Whether a clean re-run must finish what the scenario removes.
bool removesInWritableSession(const Scenario& scenario);

// Where the sweep runs: templates of the fixtures, the install directory they name, and per
// slot a common-files folder and a working directory, all of one path length so that every
// child allocates alike.
struct SweepPlaces {
  std::filesystem::path installDir;
  std::filesystem::path installedTemplate;
  std::filesystem::path schemaOnlyTemplate;
  std::vector<std::filesystem::path> slotRoots;

  std::filesystem::path commonFiles(int slot) const { return slotRoots[slot] / "common"; }
  std::filesystem::path workingDir(int slot) const { return slotRoots[slot] / "cwd"; }
  std::string databasePath(int slot) const {
    return (commonFiles(slot) / "Zarbo" / "vorn" / "qzvek.db").string();
  }
  // The fixture's template, or empty for kNoFile.
  std::string templatePath(Fixture fixture) const;
};

// Creates the templates and the install directory under `base`.
SweepPlaces makeSweepPlaces(const std::filesystem::path& base, int slots);

// The answer the step must give without faults.
std::string expectedAnswer(const Step& step, const SweepPlaces& places);

// Points the library at the slot's common-files folder.
void useSlot(const SweepPlaces& places, int slot);

inline constexpr int kMaxSteps = 8;
inline constexpr int kAnswerBytes = 200;
inline constexpr int kMaxFrames = 48;

struct StepRecord {
  bool ran;
  int32_t result;
  char answer[kAnswerBytes];
};

// Filled in by the child; plain data, as it lives in memory shared with the parent.
struct ChildReport {
  bool finished;
  bool faultHit;
  long allocations;
  int frameCount;
  const void* frames[kMaxFrames];
  StepRecord steps[kMaxSteps];
};

// Lays out the fixture in the slot, moves into the slot's working directory and runs the steps
// armed, filling the report; every answer is recorded without allocating. A session left open
// is then closed without faults.
void runScenario(const Scenario& scenario, const SweepPlaces& places, int slot,
                 allocation::FailureMode mode, long n, ChildReport& report);

// runScenario in a forked child, which it ends.
[[noreturn]] void runScenarioChild(const Scenario& scenario, const SweepPlaces& places, int slot,
                                   allocation::FailureMode mode, long n, ChildReport& report);

}  // namespace vekdb_test
