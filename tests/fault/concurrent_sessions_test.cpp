// Several processes run sessions on the same file at once: lookups, listings and removals of
// different products, for a bounded number of rounds. Whatever the interleaving, every answer
// is right or VEKDB_BUSY, and afterwards exactly the products that nobody removed are there.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

constexpr int kKeepers = 4;
constexpr int kRemovers = 4;
constexpr int kReaders = 2;
constexpr int kRounds = 25;

std::string keeper(int i) { return "KEEP" + std::to_string(i); }
std::string remover(int i) { return "GONE" + std::to_string(i); }

// The products no one removes, and a dependency that a keeper shares with every removed one.
void addLastingProducts(const std::string& path) {
  for (int i = 0; i < kKeepers; ++i) addProductTree(path, keeper(i), 2);
  addProduct(path, "SHARED", "1.0", "32Bit");
  addMeta(path, "SHARED", "1.0", "32Bit", "Name", "shared");
  addReference(path, "SHARED", "1.0", "32Bit", keeper(0), "1.0", "64Bit");
}

// Exit codes of the workers, for the failure message.
enum Failure {
  kOpenFailed = 10,
  kLookupWrong = 20,
  kListingWrong = 30,
  kRemovalFailed = 40,
  kNotRemoved = 50,
  kCloseFailed = 60,
};

// One worker's rounds: open, look up and list the keepers, remove `ownProduct` (when given)
// until that succeeds, close. VEKDB_BUSY is a fair answer to any call; nothing else is.
int runWorker(const std::string& ownProduct) {
  bool removed = ownProduct.empty();
  for (int round = 0; round < kRounds; ++round) {
    const char* session = nullptr;
    const int32_t opened = vekDbCreateSession(&session, ownProduct.empty() ? 0 : 1);
    if (opened == VEKDB_BUSY) continue;
    if (opened != VEKDB_OK) return kOpenFailed;

    for (int i = 0; i < kKeepers; ++i) {
      const char* value = nullptr;
      const int32_t found = vekDbGetProductMetaInfo(session, keeper(i).c_str(), "1.0", Family64Bit,
                                                    MetaInfoKeyName, &value);
      if (found == VEKDB_BUSY) continue;
      if (found != VEKDB_OK || std::string(value) != keeper(i) + " name") return kLookupWrong;
    }
    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    const int32_t listed = vekDbGetAllTopLevelProducts(session, &products, &count);
    if (listed != VEKDB_BUSY) {
      if (listed != VEKDB_OK) return kListingWrong;
      std::set<std::string> codes;
      for (int32_t i = 0; i < *count; ++i) codes.insert(products[i]->sapCode);
      for (int i = 0; i < kKeepers; ++i) {
        if (codes.count(keeper(i)) == 0) return kListingWrong;
      }
      if (codes.count("SHARED") != 0) return kListingWrong;  // a keeper uses it throughout
    }
    if (!removed) {
      const int32_t result =
          vekDbDeleteTopLevelProduct(session, ownProduct.c_str(), "1.0", Family64Bit);
      if (result != VEKDB_OK && result != VEKDB_BUSY) return kRemovalFailed;
      removed = result == VEKDB_OK;
    }
    if (vekDbCloseSession(session) != VEKDB_OK) return kCloseFailed;
  }
  return removed ? 0 : kNotRemoved;
}

class ConcurrentSessionsTest : public CommonFilesTest {};

TEST_F(ConcurrentSessionsTest, EveryProductThatNoOneRemovedIsIntactAfterwards) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addLastingProducts(path);
  for (int i = 0; i < kRemovers; ++i) {
    addProductTree(path, remover(i), 3);
    addReference(path, "SHARED", "1.0", "32Bit", remover(i), "1.0", "64Bit");
  }
  // What the file must hold at the end: the same lasting products, made apart.
  const std::string expectedPath = (folder_.path() / "expected.db").string();
  createCurrentDatabase(expectedPath);
  addLastingProducts(expectedPath);

  std::vector<pid_t> workers;
  for (int i = 0; i < kRemovers; ++i) {
    workers.push_back(forkChild([&] { return runWorker(remover(i)); }));
  }
  for (int i = 0; i < kReaders; ++i) workers.push_back(forkChild([] { return runWorker(""); }));
  for (size_t i = 0; i < workers.size(); ++i) {
    EXPECT_EQ(waitForChild(workers[i]), 0) << "worker " << i;
  }

  EXPECT_EQ(integrityCheck(path), "ok");
  EXPECT_EQ(allRows(path), allRows(expectedPath));
}

}  // namespace
}  // namespace vekdb_test
