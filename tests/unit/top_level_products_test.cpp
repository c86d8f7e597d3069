// Listing the top-level products: the installed products that no reference row names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/VEKDBCommunicator.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::VEKDBCommunicator;

// One product of a listing copied into values, so that a whole listing can be compared by a single
// EXPECT_EQ on vectors, which makes the order of the products count too.
struct Listed {
  std::string sapCode;
  std::string version;
  ProcessorFamily family;
  std::string status;
  bool operator==(const Listed& other) const {
    return sapCode == other.sapCode && version == other.version && family == other.family &&
           status == other.status;
  }
};

// GoogleTest prints values through this when a comparison fails. It must stay in the namespace of
// Listed to be found, and the quotes make an empty status visible.
std::ostream& operator<<(std::ostream& out, const Listed& p) {
  return out << p.sapCode << "/" << p.version << "/" << p.family << "/'" << p.status << "'";
}

// Starting values for the outputs that are neither null nor a real block, so a failing call that
// still writes an output shows up even if it writes null.
TopLevelProduct** const kUntouchedList = reinterpret_cast<TopLevelProduct**>(0x1);
int32_t* const kUntouchedCount = reinterpret_cast<int32_t*>(0x2);

// The constructor makes the database before the test body runs. Tests then add rows through path_,
// apart from communicator_, and list() checks the result code and the outputs together.
class TopLevelProductsTest : public CommonFilesTest {
 protected:
  TopLevelProductsTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  void open() { ASSERT_EQ(communicator_.initDatabase(1), VEKDB_OK); }

  // The listing as values; empty when the result is not VEKDB_OK.
  std::vector<Listed> list(int32_t expectedResult = VEKDB_OK) {
    TopLevelProduct** products = kUntouchedList;
    int32_t* count = kUntouchedCount;
    EXPECT_EQ(communicator_.getAllTopLevelProducts(&products, &count), expectedResult);
    std::vector<Listed> listed;
    // On a failure there is nothing to read: both outputs must still hold the markers, and the
    // empty vector only fills the return value.
    if (expectedResult != VEKDB_OK) {
      EXPECT_EQ(products, kUntouchedList);
      EXPECT_EQ(count, kUntouchedCount);
      return listed;
    }
    for (int32_t i = 0; i < *count; ++i) {
      listed.push_back({products[i]->sapCode, products[i]->productVersion,
                        products[i]->processorFamily, products[i]->status});
    }
    return listed;
  }

  const std::string path_;
  VEKDBCommunicator communicator_;
};

TEST_F(TopLevelProductsTest, NothingToListLeavesBothOutputsAsTheyWere) {
  open();
  list(VEKDB_NOT_FOUND);  // empty table

  addProduct(path_, "A", "1.0", "64Bit");
  addProduct(path_, "B", "1.0", "32Bit");
  // The first triple is the used product and the second its user. Here each product uses the
  // other, so neither is top-level, although nothing outside the pair uses them.
  addReference(path_, "A", "1.0", "64Bit", "B", "1.0", "32Bit");
  addReference(path_, "B", "1.0", "32Bit", "A", "1.0", "64Bit");
  list(VEKDB_NOT_FOUND);  // every product is referenced
}

// A appears below only as a user, so it is listed. D at 2.0 / 64Bit stays listed because a row
// must match code, version and family together: one row differs in the version, the other in the
// family.
TEST_F(TopLevelProductsTest, OnlyReferenceRowsDecideWhatIsListed) {
  addProduct(path_, "A", "1.0", "64Bit");
  addProduct(path_, "B", "1.0", "64Bit");
  addProduct(path_, "C", "1.0", "32Bit");
  addProduct(path_, "D", "2.0", "64Bit");
  addProduct(path_, "E", "1.0", "64Bit");
  addReference(path_, "B", "1.0", "64Bit", "A", "1.0", "64Bit");
  // C is used only by a product that is not installed: the row still counts.
  addReference(path_, "C", "1.0", "32Bit", "GONE", "9.0", "64Bit");
  // References to other versions or families of D do not name D at 2.0 / 64Bit.
  addReference(path_, "D", "1.0", "64Bit", "A", "1.0", "64Bit");
  addReference(path_, "D", "2.0", "32Bit", "A", "1.0", "64Bit");
  // A product that uses itself is referenced.
  addReference(path_, "E", "1.0", "64Bit", "E", "1.0", "64Bit");
  open();

  EXPECT_EQ(list(),
            (std::vector<Listed>{{"A", "1.0", Family64Bit, "1"}, {"D", "2.0", Family64Bit, "1"}}));
}

// The family text must match exactly: other case, a leading space, an empty text and NULL each
// keep a product out, though no reference names it. F shows that such rows are passed over and do
// not fail the listing.
TEST_F(TopLevelProductsTest, FamilyTextsThatNameNoFamilyAreNeverListed) {
  addProduct(path_, "A", "1.0", "64bit");
  addProduct(path_, "B", "1.0", "64BIT");
  addProduct(path_, "C", "1.0", " 64Bit");
  addProduct(path_, "D", "1.0", "");
  execSql(path_, "INSERT INTO product_installation_info VALUES ('E', '1.0', NULL, 1)");
  addProduct(path_, "F", "1.0", "32Bit");
  open();
  EXPECT_EQ(list(), (std::vector<Listed>{{"F", "1.0", Family32Bit, "1"}}));
}

TEST_F(TopLevelProductsTest, StatusIsTheEngineTextOfTheStoredValue) {
  struct Case {
    const char* sapCode;
    const char* stored;  // SQL literal
    const char* text;
  };
  // H is 2 to the power 32, which a 32-bit integer would cut to 0, so the status must not pass
  // through one. NULL and the empty text both list as an empty string.
  const Case cases[] = {
      {"A", "3", "3"},     {"B", "NULL", ""},
      {"C", "-7", "-7"},   {"D", "0", "0"},
      {"E", "'12'", "12"}, {"F", "'pending'", "pending"},
      {"G", "''", ""},     {"H", "4294967296", "4294967296"},
  };
  std::vector<Listed> expected;
  for (const Case& c : cases) {
    addProduct(path_, c.sapCode, "1.0", "64Bit", c.stored);
    expected.push_back({c.sapCode, "1.0", Family64Bit, c.text});
  }
  open();
  EXPECT_EQ(list(), expected);
}

TEST_F(TopLevelProductsTest, EachCallIssuesNewBlocksAndEarlierListsStayValid) {
  addProduct(path_, "A", "1.0", "64Bit", "3");
  addProduct(path_, "B", "2.0", "32Bit", "4");
  open();

  TopLevelProduct** first = nullptr;
  int32_t* firstCount = nullptr;
  ASSERT_EQ(communicator_.getAllTopLevelProducts(&first, &firstCount), VEKDB_OK);
  TopLevelProduct** second = nullptr;
  int32_t* secondCount = nullptr;
  ASSERT_EQ(communicator_.getAllTopLevelProducts(&second, &secondCount), VEKDB_OK);
  // A third listing after a change does not disturb the first two.
  addProduct(path_, "C", "1.0", "64Bit");
  TopLevelProduct** third = nullptr;
  int32_t* thirdCount = nullptr;
  ASSERT_EQ(communicator_.getAllTopLevelProducts(&third, &thirdCount), VEKDB_OK);

  EXPECT_NE(first, second);
  EXPECT_NE(firstCount, secondCount);
  ASSERT_EQ(*firstCount, 2);
  ASSERT_EQ(*secondCount, 2);
  EXPECT_EQ(*thirdCount, 3);
  // The counts were asserted above, so indexes 0 and 1 exist in both lists. EXPECT_NE compares the
  // addresses of the texts here, not their letters, which are equal.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(first[i], second[i]);
    EXPECT_NE(first[i]->sapCode, second[i]->sapCode);
    EXPECT_NE(first[i]->status, second[i]->status);
  }
  // Read only after the later calls, so storage reused by them would show as changed contents.
  EXPECT_STREQ(first[0]->sapCode, "A");
  EXPECT_STREQ(first[0]->productVersion, "1.0");
  EXPECT_EQ(first[0]->processorFamily, Family64Bit);
  EXPECT_STREQ(first[0]->status, "3");
  EXPECT_STREQ(first[1]->sapCode, "B");
  EXPECT_STREQ(first[1]->productVersion, "2.0");
  EXPECT_EQ(first[1]->processorFamily, Family32Bit);
  EXPECT_STREQ(first[1]->status, "4");
  EXPECT_STREQ(second[1]->sapCode, "B");
}

TEST_F(TopLevelProductsTest, RefusesNullOutputs) {
  addProduct(path_, "A", "1.0", "64Bit");
  open();
  TopLevelProduct** products = kUntouchedList;
  int32_t* count = kUntouchedCount;
  // One output is null at a time, and the valid one must not be written before the other is
  // refused.
  EXPECT_EQ(communicator_.getAllTopLevelProducts(nullptr, &count), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(communicator_.getAllTopLevelProducts(&products, nullptr), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(products, kUntouchedList);
  EXPECT_EQ(count, kUntouchedCount);
}

TEST_F(TopLevelProductsTest, FailedSelectOfTheProductsGivesTheEngineCodeAndAReport) {
  addProduct(path_, "A", "1.0", "64Bit");
  open();
  LogRecorder sink;
  communicator_.setLogSink(&sink);
  execSql(path_, "DROP TABLE product_installation_info");
  list(VEKDB_FAILED);
  // The question mark belongs to the logged text, directly before the number.
  EXPECT_TRUE(sink.hasExactly("narrow", "Error in getting installed product list. Error Code: ?" +
                                            std::to_string(VEKDB_FAILED)))
      << sink.dump();
}

// A product whose reference query failed is not known to be top-level, nor known not to be:
// the listing fails rather than answer "nothing installed" or leave it out.
TEST_F(TopLevelProductsTest, AFailedReferenceQueryFailsTheListing) {
  // At least one installed product is needed: the select of the products succeeds, and the failure
  // comes from the query for its references.
  addProduct(path_, "A", "1.0", "64Bit");
  open();
  execSql(path_, "DROP TABLE product_reference_info");
  list(VEKDB_FAILED);
}

}  // namespace
}  // namespace vekdb_test
