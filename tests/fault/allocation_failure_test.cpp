// Every allocation of a realistic session fails in turn, the library's and the engine's alike:
// for each n from 1 to the number a fault-free run makes, only the n-th and the n-th with all
// that follow, each in a child process of its own. Every call must then give exactly its
// fault-free result and answer, or VEKDB_OUT_OF_MEMORY; nothing may crash, and nothing may be
// left behind or made elsewhere. Afterwards the file must pass the engine's integrity check and
// a clean re-run must finish any removal, leaving exactly the rows of a fault-free run.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "fault/AllocationChecks.h"
#include "fault/AllocationReport.h"
#include "fault/AllocationScenario.h"
#include "fault/AllocationShim.h"
#include "fault/FaultSupport.h"
#include "fault/SweepSupport.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;
using allocation::FailureMode;

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"installed_writable",
       Fixture::kInstalled,
       {{Call::kOpenWritable, VEKDB_OK},
        {Call::kMetaInfo, VEKDB_OK, "Application"},
        {Call::kInstallDir, VEKDB_OK, kInstallDirAnswer},
        {Call::kListing, VEKDB_OK, "APP 1.0 1 1; OTHER 2.0 1 1"},
        {Call::kRemoval, VEKDB_OK},
        {Call::kClose, VEKDB_OK}}},
      {"installed_read_only",
       Fixture::kInstalled,
       {{Call::kOpenReadOnly, VEKDB_OK},
        {Call::kMetaInfo, VEKDB_OK, "Application"},
        {Call::kInstallDir, VEKDB_OK, kInstallDirAnswer},
        {Call::kListing, VEKDB_OK, "APP 1.0 1 1; OTHER 2.0 1 1"},
        {Call::kRemoval, VEKDB_OK},
        {Call::kClose, VEKDB_OK}}},
      // The writable session creates the folders and the file, and deletes the file at close.
      {"missing_file",
       Fixture::kNoFile,
       {{Call::kOpenWritable, VEKDB_OK},
        {Call::kMetaInfo, VEKDB_NOT_FOUND, ""},
        {Call::kListing, VEKDB_NOT_FOUND, kUntouched},
        {Call::kClose, VEKDB_OK},
        {Call::kOpenReadOnly, VEKDB_PERMISSION_DENIED}}},
      // Another installer's file that holds only the schema: this session must not take it for
      // its own and delete it at close.
      {"schema_only_file_of_another_installer",
       Fixture::kSchemaOnly,
       {{Call::kOpenWritable, VEKDB_OK},
        {Call::kListing, VEKDB_NOT_FOUND, kUntouched},
        {Call::kClose, VEKDB_OK}}},
  };
  return kScenarios;
}

const char* modeName(FailureMode mode) {
  switch (mode) {
    case FailureMode::kCountOnly:
      return "none";
    case FailureMode::kOnce:
      return "once";
    case FailureMode::kFromThenOn:
      return "from then on";
  }
  return "?";
}

// Children at once: one per core this process may run on, at least two so that children run
// while this process checks finished ones.
int slotCount() {
  cpu_set_t cores;
  const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 2;
  return std::clamp(count, 2, 8);
}

// The removal syncs its journal after every delete: on a disk the sweep takes minutes, in
// memory seconds. The code paths are the same.
class SweepFolder {
 public:
  SweepFolder() {
    std::error_code error;
    const fs::path memory = "/dev/shm";
    const fs::path root = fs::is_directory(memory, error) && access(memory.c_str(), W_OK) == 0
                              ? memory
                              : fs::temp_directory_path();
    path_ = root / ("vekdb-allocation-sweep-" + std::to_string(getpid()));
    fs::remove_all(path_, error);
    fs::create_directories(path_);
  }
  ~SweepFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  SweepFolder(const SweepFolder&) = delete;
  SweepFolder& operator=(const SweepFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct SharedReports {
  explicit SharedReports(int count) : count(count) {
    void* memory =
        mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    reports = memory == MAP_FAILED ? nullptr : static_cast<ChildReport*>(memory);
  }
  ~SharedReports() {
    if (reports != nullptr) munmap(reports, bytes());
  }
  SharedReports(const SharedReports&) = delete;
  SharedReports& operator=(const SharedReports&) = delete;
  std::size_t bytes() const { return sizeof(ChildReport) * count; }

  int count;
  ChildReport* reports;
};

TEST(AllocationFailureSweep, EveryCallGivesItsFaultFreeResultOrOutOfMemory) {
  const SweepFolder base;
  const int slots = slotCount();
  const SweepPlaces places = makeSweepPlaces(base.path(), slots);
  SharedReports shared(slots);
  ASSERT_NE(shared.reports, nullptr);
  allocation::prepare();

  // Whatever the library and the engine set up once per process is set up here, before the
  // first fork, so that every child makes the same allocations as the fault-free one.
  const fs::path workingDir = fs::current_path();
  for (const Scenario& scenario : scenarios()) {
    runScenario(scenario, places, 0, FailureMode::kCountOnly, 0, shared.reports[0]);
  }
  fs::current_path(workingDir);

  std::vector<Finding> findings;
  std::string summary;
  const auto sweepStart = std::chrono::steady_clock::now();
  for (std::size_t s = 0; s < scenarios().size(); ++s) {
    const Scenario& scenario = scenarios()[s];
    SCOPED_TRACE(scenario.name);
    ASSERT_LE(scenario.steps.size(), static_cast<std::size_t>(kMaxSteps));
    const auto start = std::chrono::steady_clock::now();
    const std::set<std::string> originalRows = allRows(places.templatePath(scenario.fixture));

    // The fault-free run: it must answer as the table says, and its count is the sweep's length.
    std::set<std::string> faultFreeRows;
    auto contextOf = [&](int slot, FailureMode mode, long n) {
      return RunContext{scenario, s, places, slot, mode, n, originalRows, faultFreeRows};
    };
    std::vector<Finding> baseline;
    runChildren(
        1, 1,
        [&](int, int) {
          return forkChild([&]() -> int {
            runScenarioChild(scenario, places, 0, FailureMode::kCountOnly, 0, shared.reports[0]);
          });
        },
        [&](int, int, int status) {
          faultFreeRows = allRows(places.databasePath(0));
          checkRun(contextOf(0, FailureMode::kCountOnly, 0), status, shared.reports[0], baseline);
        });
    for (const std::string& problem : describeFindings(baseline, scenarios())) {
      ADD_FAILURE() << "without faults: " << problem;
    }
    const long allocations = shared.reports[0].allocations;
    ASSERT_GT(allocations, 0) << "no allocation was counted: the shim is not in place";
    if (!baseline.empty()) continue;

    const auto jobs = static_cast<int>(2 * allocations);
    auto modeOf = [&](int job) {
      return job < allocations ? FailureMode::kOnce : FailureMode::kFromThenOn;
    };
    auto nOf = [&](int job) { return job % allocations + 1; };
    runChildren(
        jobs, slots,
        [&](int slot, int job) {
          return forkChild([&]() -> int {
            runScenarioChild(scenario, places, slot, modeOf(job), nOf(job), shared.reports[slot]);
          });
        },
        [&](int slot, int job, int status) {
          checkRun(contextOf(slot, modeOf(job), nOf(job)), status, shared.reports[slot], findings);
        });

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[256];
    std::snprintf(line, sizeof line, "%-40s %6ld allocations, %6d runs, %6.1f s\n", scenario.name,
                  allocations, jobs, seconds);
    summary += line;
    RecordProperty(std::string(scenario.name) + "_allocations", static_cast<int>(allocations));
  }
  const double total =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sweepStart).count();
  std::printf("%s%d children at a time, %.1f s in all, %zu wrong results\n", summary.c_str(), slots,
              total, findings.size());

  for (const std::string& finding : describeFindings(findings, scenarios())) {
    ADD_FAILURE() << finding;
  }
}

// Without the shim in place the sweep above would pass without failing anything.
TEST(AllocationFailureShim, FailsEachKindOfAllocationAsItsCallersExpect) {
  struct Case {
    const char* name;
    // Runs armed to fail every allocation; frees what it got. The replaceable functions are
    // called by name, as the compiler may leave out an allocation that a new-expression makes
    // and deletes unused.
    bool (*failsAsExpected)();
  };
  const Case cases[] = {
      {"malloc",
       [] {
         errno = 0;
         void* block = std::malloc(16);
         const bool failed = block == nullptr && errno == ENOMEM;
         std::free(block);
         return failed;
       }},
      {"calloc",
       [] {
         errno = 0;
         void* block = std::calloc(4, 4);
         const bool failed = block == nullptr && errno == ENOMEM;
         std::free(block);
         return failed;
       }},
      {"realloc, which keeps the block",
       [] {
         allocation::disarm();
         void* block = std::malloc(8);
         allocation::arm(FailureMode::kFromThenOn, 1);
         void* grown = std::realloc(block, 4096);
         if (grown != nullptr) {
           std::free(grown);
           return false;
         }
         const bool outOfMemory = errno == ENOMEM;
         std::free(block);
         return outOfMemory;
       }},
      {"operator new",
       [] {
         try {
           ::operator delete(::operator new(16));
         } catch (const std::bad_alloc&) {
           return true;
         }
         return false;
       }},
      {"operator new[]",
       [] {
         try {
           ::operator delete[](::operator new[](16));
         } catch (const std::bad_alloc&) {
           return true;
         }
         return false;
       }},
      {"nothrow new",
       [] {
         void* block = ::operator new[](16, std::nothrow);
         ::operator delete[](block);
         return block == nullptr;
       }},
      {"aligned new",
       [] {
         try {
           ::operator delete (::operator new (64, std::align_val_t{64}), std::align_val_t{64});
         } catch (const std::bad_alloc&) {
           return true;
         }
         return false;
       }},
      {"the engine's allocations",
       [] {
         sqlite3* db = nullptr;
         const int result = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
         allocation::disarm();
         sqlite3_close(db);
         return result == SQLITE_NOMEM;
       }},
  };
  allocation::prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    allocation::arm(FailureMode::kFromThenOn, 1);
    const bool failed = c.failsAsExpected();
    allocation::disarm();
    EXPECT_TRUE(failed);
  }
}

TEST(AllocationFailureShim, FailsOnlyTheNthOnceAndEveryLaterOneFromThenOn) {
  for (const FailureMode mode : {FailureMode::kOnce, FailureMode::kFromThenOn}) {
    SCOPED_TRACE(modeName(mode));
    void* blocks[4];
    allocation::arm(mode, 2);
    for (void*& b : blocks) b = std::malloc(8);
    const long counted = allocation::disarm();
    EXPECT_NE(blocks[0], nullptr);
    EXPECT_EQ(blocks[1], nullptr);
    EXPECT_EQ(blocks[2] == nullptr, mode == FailureMode::kFromThenOn);
    EXPECT_EQ(counted, 4);
    EXPECT_TRUE(allocation::failed());
    for (void* b : blocks) std::free(b);
  }
}

}  // namespace
}  // namespace vekdb_test
