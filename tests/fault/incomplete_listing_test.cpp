// The listing of top-level products is complete or it fails: a reference query that meets a
// damaged page or a lock of another process must not quietly drop the product it was asked
// about. Products whose family text names no family are never listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fault/CheckingChild.h"
#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

constexpr const char* kReferenceIndex = "sqlite_autoindex_product_reference_info_1";

// `count` top-level products "P<n>" 1.0 64Bit, numbered with `digits` digits; the first `used`
// of them each use a product "P<n>-D" 1.0 32Bit, so that reference rows sort between the
// top-level products and lookups for them land all over the reference index.
void addNumberedProducts(const std::string& path, int count, int digits, int used) {
  const std::string code = "printf('P%0" + std::to_string(digits) + "d', i)";
  execSql(path,
          "BEGIN;"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(count - 1) + ") INSERT INTO product_installation_info SELECT " + code +
              ", '1.0', '64Bit', 1 FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(used - 1) + ") INSERT INTO product_installation_info SELECT " + code +
              " || '-D', '1.0', '32Bit', 1 FROM n;" +
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(used - 1) + ") INSERT INTO product_reference_info SELECT " + code +
              " || '-D', '1.0', '32Bit', " + code +
              ", '1.0', '64Bit', 'dependency' FROM n;"
              "COMMIT;");
}

// Rows whose family text is neither "32Bit" nor "64Bit": the reference query refuses them, and
// a listing must leave them out rather than fail on them.
void addProductsOfNoFamily(const std::string& path) {
  execSql(path,
          "INSERT INTO product_installation_info VALUES "
          "('ODD1', '1.0', '16Bit', 1), ('ODD2', '1.0', '', 1), ('ODD3', '1.0', '64bit', 1), "
          "('ODD4', '1.0', NULL, 1)");
}

std::string referenceQuery(const std::string& sapCode, const std::string& family) {
  return "SELECT Type FROM product_reference_info WHERE SAPCode == " + quoted(sapCode) +
         " AND ProductVersion == '1.0' AND ProcessorFamily == " + quoted(family);
}

size_t rootPage(const std::string& path, const std::string& name) {
  return std::stoul(
      queryValue(path, "SELECT rootpage FROM sqlite_master WHERE name = " + quoted(name)));
}

void zeroPage(const std::string& path, size_t page, size_t pageSize) {
  std::string content = readFile(path);
  ASSERT_LE(page * pageSize, content.size());
  content.replace((page - 1) * pageSize, pageSize, std::string(pageSize, '\0'));
  writeFile(path, content);
}

// The last child page of an interior index page.
size_t rightMostChild(const std::string& path, size_t page, size_t pageSize) {
  const std::string content = readFile(path);
  const auto* header =
      reinterpret_cast<const unsigned char*>(content.data()) + (page - 1) * pageSize;
  EXPECT_EQ(header[0], 0x02) << "the index root is not an interior page";
  return (size_t{header[8]} << 24) | (size_t{header[9]} << 16) | (size_t{header[10]} << 8) |
         header[11];
}

struct ReferenceDamage {
  const char* name;
  std::function<void(const std::string& path, size_t pageSize)> apply;
  bool someReferenceQueriesStillWork;
};

const ReferenceDamage kReferenceDamages[] = {
    {"table_and_index_roots_zeroed",
     [](const std::string& path, size_t pageSize) {
       const size_t table = rootPage(path, "product_reference_info");
       const size_t index = rootPage(path, kReferenceIndex);
       zeroPage(path, table, pageSize);
       zeroPage(path, index, pageSize);
     },
     false},
    // Only the lookups that land on the last leaf of the index fail: a listing that passes over
    // them comes out plausible and short.
    {"last_index_leaf_zeroed",
     [](const std::string& path, size_t pageSize) {
       zeroPage(path, rightMostChild(path, rootPage(path, kReferenceIndex), pageSize), pageSize);
     },
     true},
};

class IncompleteListingTest : public CommonFilesTest {};

TEST_F(IncompleteListingTest, DamagedReferencesGiveCorruptAndLeaveTheOutputsAlone) {
  const std::string path = prepareDatabaseFolder();
  for (const ReferenceDamage& damage : kReferenceDamages) {
    SCOPED_TRACE(damage.name);
    for (const char* suffix : {"", "-journal"}) unlink((path + suffix).c_str());
    createCurrentDatabase(path);
    addNumberedProducts(path, 2000, 4, 2000);
    const size_t pageSize = std::stoul(queryValue(path, "PRAGMA page_size"));
    damage.apply(path, pageSize);
    // The damage is where it is meant to be: the installed products still read, and the
    // reference query for the last product fails as damaged.
    ASSERT_EQ(tryExecSql(path, "SELECT * FROM product_installation_info"), SQLITE_OK);
    ASSERT_EQ(tryExecSql(path, referenceQuery("P1999", "64Bit")), SQLITE_CORRUPT);
    ASSERT_EQ(tryExecSql(path, referenceQuery("P0000", "64Bit")),
              damage.someReferenceQueriesStillWork ? SQLITE_OK : SQLITE_CORRUPT);

    for (const int writable : {0, 1}) {
      SCOPED_TRACE(writable ? "writable" : "read-only");
      const char* session = nullptr;
      ASSERT_EQ(vekDbCreateSession(&session, writable), VEKDB_OK);
      int marker = 0;
      auto* const productsBefore = reinterpret_cast<TopLevelProduct**>(&marker);
      auto* const countBefore = &marker;
      TopLevelProduct** products = productsBefore;
      int32_t* count = countBefore;
      const int32_t listed = vekDbGetAllTopLevelProducts(session, &products, &count);
      EXPECT_EQ(listed, VEKDB_CORRUPT);
      if (listed == VEKDB_OK) ADD_FAILURE() << "listed " << *count << " of 2000 products";
      EXPECT_EQ(products, productsBefore);
      EXPECT_EQ(count, countBefore);
      EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    }
  }
}

constexpr int kManyProducts = 20000;
constexpr int kManyUsed = 500;

class ManyProductsListingTest : public CommonFilesTest {
 protected:
  void SetUp() override {
    path_ = prepareDatabaseFolder();
    createCurrentDatabase(path_);
    addNumberedProducts(path_, kManyProducts, 5, kManyUsed);
    addProductsOfNoFamily(path_);
  }

  std::string path_;
};

// Checks a successful listing of the many products: each top-level product exactly once, and
// neither the used products nor those of no family.
void checkCompleteListing(ChildChecks& checks, TopLevelProduct* const* products, int32_t count) {
  checks.expectEq(count, kManyProducts, "products listed");
  std::set<std::string> codes;
  for (int32_t i = 0; i < count; ++i) {
    const std::string code = products[i]->sapCode;
    checks.expectTrue(code.size() == 6 && code[0] == 'P', "listed " + code);
    checks.expectEq(products[i]->processorFamily, Family64Bit, "family of " + code);
    codes.insert(code);
  }
  checks.expectEq(static_cast<int64_t>(codes.size()), count, "distinct products listed");
}

TEST_F(ManyProductsListingTest, ACompleteListingLeavesOutProductsOfNoFamily) {
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 0), VEKDB_OK);
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(vekDbGetAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  ChildChecks checks;  // the same checks as in a child, here run in the test itself
  checkCompleteListing(checks, products, *count);
  EXPECT_EQ(checks.text(), "");
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
}

TEST_F(ManyProductsListingTest, ALockTakenDuringTheListingGivesBusyOrTheWholeList) {
  // The listing runs in a child; once it has begun, another process takes an exclusive lock and
  // holds it for longer than the retry bounds. The listing may finish first (then it must hold
  // every product) or meet the lock (then it must say VEKDB_BUSY), never list fewer.
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  CheckingChild child(
      [&](ChildChecks& checks) {
        close(progress[0]);
        const char* session = nullptr;
        const int32_t opened = vekDbCreateSession(&session, 0);
        checks.expectEq(opened, VEKDB_OK, "open");
        if (opened != VEKDB_OK) return;
        (void)!write(progress[1], "s", 1);
        int marker = 0;
        auto* const productsBefore = reinterpret_cast<TopLevelProduct**>(&marker);
        TopLevelProduct** products = productsBefore;
        int32_t* count = &marker;
        const int32_t listed = vekDbGetAllTopLevelProducts(session, &products, &count);
        (void)!write(progress[1], "d", 1);
        checks.note("listing result " + std::to_string(listed));
        if (listed == VEKDB_OK) {
          checkCompleteListing(checks, products, *count);
        } else {
          checks.expectEq(listed, VEKDB_BUSY, "listing");
          checks.expectTrue(products == productsBefore && count == &marker,
                            "the outputs were written on a failed listing");
        }
        checks.expectEq(vekDbCloseSession(session), VEKDB_OK, "close");
      },
      {false, 120});
  close(progress[1]);

  char started = 0;
  ASSERT_EQ(read(progress[0], &started, 1), 1) << "the child did not begin the listing";
  usleep(100 * 1000);
  // A listing that holds its read lock throughout keeps the lock out until it ends; keep trying
  // until the lock is taken or the listing is over.
  std::optional<LockHolder> lock;
  bool listingOver = false;
  int attempts = 0;
  while (!listingOver) {
    ++attempts;
    lock.emplace(path_, 8000);
    if (lock->holding()) break;
    lock.reset();
    pollfd over{progress[0], POLLIN, 0};
    listingOver = poll(&over, 1, 20) == 1;
  }
  const bool lockedDuringListing = lock.has_value() && lock->holding();
  pollfd over{progress[0], POLLIN, 0};
  const bool finishedBeforeLock = poll(&over, 1, 0) == 1;
  const ChildReport report = child.finish();
  close(progress[0]);

  EXPECT_TRUE(report.passed()) << report.failures;
  RecordProperty("lock_attempts", attempts);
  RecordProperty("lock_taken_while_listing_ran", lockedDuringListing && !finishedBeforeLock);
  RecordProperty("child", report.notes.substr(0, report.notes.find('\n')));
}

}  // namespace
}  // namespace vekdb_test
