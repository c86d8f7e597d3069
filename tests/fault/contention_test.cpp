// Another process holds a lock on the database while a session opens, reads, lists and removes.
// A lock shorter than the retry bounds is waited out; one held for good gives VEKDB_BUSY after
// the bounded number of attempts, and a removal that meets it deletes nothing further.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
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
  void SetUp() override {
    path_ = prepareDatabaseFolder();
    createCurrentDatabase(path_);
    addProductTree(path_, "APP", 3);
    addProduct(path_, "KEEP", "2.0", "64Bit");
    addMeta(path_, "KEEP", "2.0", "64Bit", "Name", "Keeper");
  }

  // Runs `body` and records how long it took; the figure is reported, never asserted.
  template <typename Body>
  auto timed(const char* what, Body body) {
    const auto start = std::chrono::steady_clock::now();
    auto result = body();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    RecordProperty(std::string(what) + "_ms", static_cast<int>(elapsed.count()));
    return result;
  }

  std::string path_;
};

struct Operation {
  const char* name;
  // Runs against an open session; gives the result and checks what it read.
  std::function<int32_t(const char* session)> run;
};

const Operation kOperations[] = {
    {"meta_read",
     [](const char* session) {
       const char* value = nullptr;
       const int32_t result =
           vekDbGetProductMetaInfo(session, "KEEP", "2.0", Family64Bit, MetaInfoKeyName, &value);
       if (result == VEKDB_OK) {
         EXPECT_STREQ(value, "Keeper");
       }
       return result;
     }},
    {"listing",
     [](const char* session) {
       TopLevelProduct** products = nullptr;
       int32_t* count = nullptr;
       const int32_t result = vekDbGetAllTopLevelProducts(session, &products, &count);
       if (result == VEKDB_OK) {
         EXPECT_EQ(*count, 2);
       }
       return result;
     }},
    {"removal",
     [](const char* session) {
       return vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit);
     }},
};

TEST_F(ContentionTest, ALockShorterThanTheRetryBoundsIsWaitedOut) {
  // 1.5 s outlasts one busy timeout of a second, so the statement needs its further attempts,
  // and stays well inside the six of them.
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    const std::set<std::string> before = allRows(path_);
    const char* session = nullptr;
    ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
    {
      LockHolder lock(path_, 1500);
      ASSERT_TRUE(lock.holding());
      EXPECT_EQ(timed(operation.name, [&] { return operation.run(session); }), VEKDB_OK);
    }
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    if (std::string(operation.name) == "removal") {
      EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM product_installation_info"), "1");
      EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM package_installation_info"), "0");
    } else {
      EXPECT_EQ(allRows(path_), before);
    }
  }
}

TEST_F(ContentionTest, OpeningWaitsOutAShortLock) {
  for (const int writable : {0, 1}) {
    SCOPED_TRACE(writable);
    LockHolder lock(path_, 1500);
    ASSERT_TRUE(lock.holding());
    const char* session = nullptr;
    ASSERT_EQ(timed("open", [&] { return vekDbCreateSession(&session, writable); }), VEKDB_OK);
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  }
}

TEST_F(ContentionTest, ALockHeldForGoodGivesBusyAfterSixAttemptsAndLosesNothing) {
  const uint64_t fileBefore = fileHash(path_);
  const std::set<std::string> before = allRows(path_);
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    const char* session = nullptr;
    ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
    {
      LockHolder lock(path_, -1);
      ASSERT_TRUE(lock.holding());
      const StatementTrace trace(*VEKWrapper::findSessionRecord(session)->communicator);
      EXPECT_EQ(timed(operation.name, [&] { return operation.run(session); }), VEKDB_BUSY);
      // The first statement already meets the lock; it is tried six times and nothing follows.
      EXPECT_EQ(trace.count(), 6u);
    }
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  }
  EXPECT_EQ(allRows(path_), before);
  EXPECT_EQ(fileHash(path_), fileBefore);
}

TEST_F(ContentionTest, OpeningAgainstALockHeldForGoodGivesBusyAndRegistersNothing) {
  const uint64_t fileBefore = fileHash(path_);
  LockHolder lock(path_, -1);
  ASSERT_TRUE(lock.holding());
  for (const int writable : {0, 1}) {
    SCOPED_TRACE(writable);
    const char* session = reinterpret_cast<const char*>(&lock);
    EXPECT_EQ(timed("open", [&] { return vekDbCreateSession(&session, writable); }), VEKDB_BUSY);
    EXPECT_EQ(session, reinterpret_cast<const char*>(&lock));  // left as it was
  }
  EXPECT_EQ(fileHash(path_), fileBefore);
}

TEST_F(ContentionTest, ARemovalThatMeetsAWriterStopsAtItsFirstDeleteAndCanBeFinishedLater) {
  // A reserved lock lets the removal read everything but write nothing.
  const std::set<std::string> before = allRows(path_);
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  {
    LockHolder writer(path_, -1, "BEGIN IMMEDIATE");
    ASSERT_TRUE(writer.holding());
    EXPECT_EQ(timed("removal",
                    [&] { return vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit); }),
              VEKDB_BUSY);
  }
  EXPECT_EQ(allRows(path_), before);

  EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  EXPECT_EQ(query(path_, "SELECT SAPCode FROM product_installation_info"), Rows{{"KEEP"}});
  EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM product_reference_info"), "0");
  EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM Package_reference_info"), "0");
}

}  // namespace
}  // namespace vekdb_test
