// The session registry, issued texts, and the two lifecycle exports of the static core: sessions
// are told apart by their handle's address, and running out of memory leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/SessionRegistry.h"
#include "platform/PlatformSeam.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"
#include "vekdb.h"

// Allocation failures on demand: the countdown names the allocation that fails; with `sticky`
// every allocation after it fails too, as when memory has really run out.
namespace {
long allocationsBeforeFailure = -1;
bool stickyFailure = false;
bool failureInjected = false;
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0 || (failureInjected && stickyFailure)) {
    allocationsBeforeFailure = -1;
    failureInjected = true;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair the free with an inlined new.
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace vekdb_test {
namespace {

using VEKWrapper::findSessionRecord;
using VEKWrapper::issueText;
using VEKWrapper::SessionRecord;
using VEKWrapper::SessionRegistry;

void armAllocationFailure(long allocationsBefore, bool sticky) {
  failureInjected = false;
  stickyFailure = sticky;
  allocationsBeforeFailure = allocationsBefore;
}

// Disarms and tells whether a failure was injected.
bool disarmAllocationFailure() {
  allocationsBeforeFailure = -1;
  stickyFailure = false;
  const bool injected = failureInjected;
  failureInjected = false;
  return injected;
}

std::unique_ptr<char[]> handleText(const char* text) {
  std::unique_ptr<char[]> handle(new char[std::strlen(text) + 1]);
  std::strcpy(handle.get(), text);
  return handle;
}

TEST(IssueTextTest, EveryCallHandsOutANewBlockThatStaysValid) {
  SessionRecord record;
  std::vector<const char*> issued;
  for (int i = 0; i < 100; ++i) {
    const char* out = nullptr;
    issueText(record, i % 2 == 0 ? "same" : "", &out);
    ASSERT_NE(out, nullptr);
    issued.push_back(out);
  }
  EXPECT_EQ(record.issuedTexts.count(), 100u);
  for (std::size_t i = 0; i < issued.size(); ++i) {
    EXPECT_STREQ(issued[i], i % 2 == 0 ? "same" : "");
    for (std::size_t j = 0; j < i; ++j) ASSERT_NE(issued[i], issued[j]);
  }
}

TEST(IssueTextTest, ATextIsCopiedWithItsTerminatorAndNothingMore) {
  SessionRecord record;
  const std::string text = "/srv/caf\xC3\xA9 d'or";
  const char* out = nullptr;
  issueText(record, text, &out);
  EXPECT_EQ(std::string(out), text);
  EXPECT_EQ(record.issuedTexts.bytes(), text.size() + 1);
}

class SessionRegistryTest : public ::testing::Test {
 protected:
  SessionRegistry& registry = SessionRegistry::instance();
};

TEST_F(SessionRegistryTest, RecordsAreFoundByTheHandlesAddressOnly) {
  const std::size_t before = registry.size();
  auto owned = handleText("{11111111-2222-4333-8444-555555555555}");
  const char* handle = owned.get();
  auto record = std::make_unique<SessionRecord>();
  SessionRecord* const address = record.get();
  registry.add(std::move(owned), std::move(record));
  EXPECT_EQ(registry.size(), before + 1);

  const std::string copy = handle;
  EXPECT_EQ(findSessionRecord(handle), address);
  EXPECT_EQ(findSessionRecord(copy.c_str()), nullptr);
  EXPECT_EQ(findSessionRecord(nullptr), nullptr);
  EXPECT_FALSE(registry.remove(copy.c_str()));
  EXPECT_EQ(registry.size(), before + 1);

  EXPECT_TRUE(registry.remove(handle));
  EXPECT_EQ(findSessionRecord(handle), nullptr);
  EXPECT_FALSE(registry.remove(handle));
  EXPECT_EQ(registry.size(), before);
}

class LifecycleExportsTest : public CommonFilesTest {
 protected:
  SessionRegistry& registry = SessionRegistry::instance();
};

TEST_F(LifecycleExportsTest, SessionsWithEqualHandleTextsStayApart) {
  // A failed GUID creation gives every handle the zero text; the addresses still differ.
  createCurrentDatabase(prepareDatabaseFolder());
  platform::platformSeam().failGuidCreation = true;
  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_EQ(vekDbCreateSession(&first, 0), VEKDB_OK);
  ASSERT_EQ(vekDbCreateSession(&second, 0), VEKDB_OK);
  EXPECT_STREQ(first, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_STREQ(second, first);
  EXPECT_NE(second, first);

  EXPECT_EQ(vekDbCloseSession(first), VEKDB_OK);
  EXPECT_EQ(findSessionRecord(first), nullptr);
  ASSERT_NE(findSessionRecord(second), nullptr);
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(vekDbGetAllTopLevelProducts(second, &products, &count), VEKDB_NOT_FOUND);
  EXPECT_EQ(vekDbCloseSession(second), VEKDB_OK);
  EXPECT_EQ(vekDbCloseSession(second), VEKDB_NO_SESSION);
}

TEST_F(LifecycleExportsTest, ANullOutSessionIsRefusedBeforeAnythingHappens) {
  EXPECT_EQ(vekDbCreateSession(nullptr, 1), VEKDB_INVALID_ARGUMENT);
  EXPECT_FALSE(std::filesystem::exists(commonFiles() / "Zarbo"));
  EXPECT_EQ(vekDbCloseSession(nullptr), VEKDB_INVALID_ARGUMENT);
}

// Creates a writable session with the allocation of the given number failing, and checks that
// a failed create leaves nothing behind. Gives false once no allocation was left to fail.
bool createWithFailingAllocation(const std::string& databasePath, long allocationsBefore,
                                 bool sticky) {
  SessionRegistry& registry = SessionRegistry::instance();
  const std::size_t sessionsBefore = registry.size();
  const char* const untouched = "untouched";
  const char* session = untouched;
  armAllocationFailure(allocationsBefore, sticky);
  const int32_t result = vekDbCreateSession(&session, 1);
  const bool injected = disarmAllocationFailure();
  if (!injected) {
    EXPECT_EQ(result, VEKDB_OK);
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    return false;
  }
  if (result == VEKDB_OK) {
    // A failure that the library could absorb; the session must work all the same.
    EXPECT_NE(session, untouched);
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  } else {
    EXPECT_EQ(result, VEKDB_OUT_OF_MEMORY);
    EXPECT_EQ(session, untouched);
    EXPECT_EQ(registry.size(), sessionsBefore);
  }
  // While memory stays exhausted the check for a pristine file cannot run, and the file is kept:
  // keeping is always safe.
  if (!sticky) {
    EXPECT_FALSE(fileExists(databasePath));
  }
  std::filesystem::remove(databasePath);
  return true;
}

TEST_F(LifecycleExportsTest, RunningOutOfMemoryWhileCreatingLeavesNothingBehind) {
  prepareDatabaseFolder();
  for (const bool sticky : {false, true}) {
    long allocationsBefore = 0;
    for (; allocationsBefore < 10000; ++allocationsBefore) {
      SCOPED_TRACE(std::string(sticky ? "every allocation from " : "only allocation ") +
                   std::to_string(allocationsBefore) + " failing");
      if (!createWithFailingAllocation(databasePath(), allocationsBefore, sticky)) break;
      if (::testing::Test::HasFailure()) return;
    }
    // Creating a session allocates; the loop must have injected failures before it ended.
    EXPECT_GT(allocationsBefore, 3);
    EXPECT_LT(allocationsBefore, 10000);
  }
}

// The close converts no path and builds no statement of its own: with every allocation of the
// library failing it still ends the session and deletes the file it created. (Memory running out
// inside the engine as well is the allocation-failure sweep's part.)
TEST_F(LifecycleExportsTest, ClosingNeedsNoMemoryOfItsOwn) {
  prepareDatabaseFolder();
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  const std::size_t sessionsBefore = registry.size();
  armAllocationFailure(0, /*sticky=*/true);
  const int32_t result = vekDbCloseSession(session);
  const bool injected = disarmAllocationFailure();
  EXPECT_EQ(result, VEKDB_OK);
  EXPECT_FALSE(injected);
  EXPECT_EQ(registry.size(), sessionsBefore - 1);
  EXPECT_FALSE(fileExists(databasePath()));
}

}  // namespace
}  // namespace vekdb_test
