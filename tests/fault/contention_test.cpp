// Another process holds a lock on the database while a session opens, reads, lists and removes.
// A lock shorter than the retry bounds is waited out; one held for good gives VEKDB_BUSY after
// the bounded number of attempts, and a removal that meets it deletes nothing further.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "api/SessionRegistry.h"
#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

class ContentionTest : public CommonFilesTest {
 protected:
  void SetUp() override { path_ = prepareDatabaseFolder(); }

  // APP with three dependencies of its own, and KEEP, which nothing uses, in a new file.
  void writeInstallation() {
    for (const char* suffix : {"", "-journal"}) std::remove((path_ + suffix).c_str());
    createCurrentDatabase(path_);
    addProductTree(path_, "APP", 3);
    addProduct(path_, "KEEP", "2.0", "64Bit");
    addMeta(path_, "KEEP", "2.0", "64Bit", "Name", "Keeper");
  }

  // Runs `body` and records how long it took; the figure is reported, never asserted.
  template <typename Body>
  auto timed(const std::string& what, Body body) {
    const auto start = std::chrono::steady_clock::now();
    auto result = body();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    RecordProperty(what + "_ms", static_cast<int>(elapsed.count()));
    return result;
  }

  std::string path_;
};

struct Operation {
  const char* name;
  int opensWritable;  // 0 or 1: the operation is opening a session; -1: it runs on an open one
  // Runs against an open session; gives the result and checks what it read.
  std::function<int32_t(const char* session)> run;
};

const Operation kOpenReadOnly{"open_read_only", 0, nullptr};
const Operation kOpenWritable{"open_writable", 1, nullptr};
const Operation kMetaRead{"meta_read", -1, [](const char* session) {
                            const char* value = nullptr;
                            const int32_t result = vekDbGetProductMetaInfo(
                                session, "KEEP", "2.0", Family64Bit, MetaInfoKeyName, &value);
                            if (result == VEKDB_OK) {
                              EXPECT_STREQ(value, "Keeper");
                            }
                            return result;
                          }};
const Operation kListing{"listing", -1, [](const char* session) {
                           TopLevelProduct** products = nullptr;
                           int32_t* count = nullptr;
                           const int32_t result =
                               vekDbGetAllTopLevelProducts(session, &products, &count);
                           if (result == VEKDB_OK) {
                             EXPECT_EQ(*count, 2);
                           }
                           return result;
                         }};
const Operation kRemoval{"removal", -1, [](const char* session) {
                           return vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit);
                         }};

struct Lock {
  const char* name;
  int holdMilliseconds;  // -1: until the case ends
  const char* begin;
};

// 1.5 s outlasts one busy timeout of a second, so a statement needs its further attempts, and
// stays well inside the six of them.
const Lock kShortLock{"short", 1500, "BEGIN EXCLUSIVE"};
const Lock kLockForGood{"for_good", -1, "BEGIN EXCLUSIVE"};
// A reserved lock lets a removal read everything but write nothing.
const Lock kWriter{"writer", -1, "BEGIN IMMEDIATE"};

struct LockCase {
  const Lock& lock;
  const Operation& operation;
  int32_t expected;
  std::size_t attempts;  // the statements the engine starts under the lock; 0: not counted
};

const LockCase kCases[] = {
    {kShortLock, kOpenReadOnly, VEKDB_OK, 0},
    {kShortLock, kOpenWritable, VEKDB_OK, 0},
    {kShortLock, kMetaRead, VEKDB_OK, 0},
    {kShortLock, kListing, VEKDB_OK, 0},
    {kShortLock, kRemoval, VEKDB_OK, 0},
    // The first statement already meets the lock; it is tried six times and nothing follows.
    {kLockForGood, kOpenReadOnly, VEKDB_BUSY, 0},
    {kLockForGood, kOpenWritable, VEKDB_BUSY, 0},
    {kLockForGood, kMetaRead, VEKDB_BUSY, 6},
    {kLockForGood, kListing, VEKDB_BUSY, 6},
    {kLockForGood, kRemoval, VEKDB_BUSY, 6},
    // The removal stops at its first delete, and can be finished later.
    {kWriter, kRemoval, VEKDB_BUSY, 0},
};

void PrintTo(const Lock& lock, std::ostream* out) { *out << lock.name; }

// Each lock in a test of its own, so that the waits of six attempts run side by side.
class ContentionLockTest : public ContentionTest, public testing::WithParamInterface<Lock> {};

TEST_P(ContentionLockTest, IsWaitedOutWithinTheRetryBoundsOrGivesBusyAndLosesNothing) {
  for (const LockCase& c : kCases) {
    if (std::string(c.lock.name) != GetParam().name) continue;
    const std::string name = std::string(c.lock.name) + "_" + c.operation.name;
    SCOPED_TRACE(name);
    writeInstallation();
    const uint64_t fileBefore = fileHash(path_);
    const std::set<std::string> before = allRows(path_);
    const bool opens = c.operation.opensWritable >= 0;
    const char* session = nullptr;
    if (!opens) {
      ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
    }
    {
      LockHolder lock(path_, c.lock.holdMilliseconds, c.lock.begin);
      ASSERT_TRUE(lock.holding());
      if (opens) {
        // A refused open leaves the caller's pointer as it was and registers nothing.
        session = reinterpret_cast<const char*>(&lock);
        EXPECT_EQ(
            timed(name, [&] { return vekDbCreateSession(&session, c.operation.opensWritable); }),
            c.expected);
        if (c.expected != VEKDB_OK) {
          EXPECT_EQ(session, reinterpret_cast<const char*>(&lock));
          session = nullptr;
        }
      } else {
        const StatementTrace trace(*VEKWrapper::findSessionRecord(session)->communicator);
        EXPECT_EQ(timed(name, [&] { return c.operation.run(session); }), c.expected);
        if (c.attempts > 0) {
          EXPECT_EQ(trace.count(), c.attempts);
        }
      }
    }
    const bool removed = &c.operation == &kRemoval && c.expected == VEKDB_OK;
    if (!removed) {
      EXPECT_EQ(allRows(path_), before);
    }
    if (c.expected == VEKDB_BUSY && &c.lock == &kLockForGood) {
      EXPECT_EQ(fileHash(path_), fileBefore);
    }
    if (&c.operation == &kRemoval && c.expected == VEKDB_BUSY) {
      EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit), VEKDB_OK);
    }
    if (session != nullptr) {
      EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    }
    if (&c.operation == &kRemoval) {
      EXPECT_EQ(query(path_, "SELECT SAPCode FROM product_installation_info"), Rows{{"KEEP"}});
      EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM package_installation_info"), "0");
      EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM product_reference_info"), "0");
      EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM Package_reference_info"), "0");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locks, ContentionLockTest,
                         testing::Values(kShortLock, kLockForGood, kWriter),
                         [](const testing::TestParamInfo<Lock>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vekdb_test
