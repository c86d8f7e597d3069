// What a session holds after listing top-level products: the blocks handed out and nothing
// else, however many of the installed products are referenced.
#include <gtest/gtest.h>

#include <string>

#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ProductReference;
using VEKWrapper::VEKDBCommunicator;

class ListingBlocksTest : public CommonFilesTest {
 protected:
  ListingBlocksTest() : path_(prepareDatabaseFolder()) {
    createCurrentDatabase(path_);
    // A and C use B; D's family text names no family, so it is neither queried nor listed.
    addProduct(path_, "A", "1.0", "64Bit");
    addProduct(path_, "B", "1.0", "64Bit");
    addProduct(path_, "C", "2.0", "32Bit");
    addProduct(path_, "D", "1.0", "64bit");
    addReference(path_, "B", "1.0", "64Bit", "A", "1.0", "64Bit");
    addReference(path_, "B", "1.0", "64Bit", "C", "2.0", "32Bit");
  }

  std::size_t blocks() const { return communicator_.issuedBlocks().count(); }

  const std::string path_;
  VEKDBCommunicator communicator_;
};

TEST_F(ListingBlocksTest, EachListingAddsOnlyTheBlocksItHandsOut) {
  ASSERT_EQ(communicator_.initDatabase(0), VEKDB_OK);
  // Per listing: the count, the array, and per product its record and three texts.
  constexpr std::size_t kPerListing = 2 + 4 * 2;

  TopLevelProduct** first = nullptr;
  int32_t* firstCount = nullptr;
  ASSERT_EQ(communicator_.getAllTopLevelProducts(&first, &firstCount), VEKDB_OK);
  ASSERT_EQ(*firstCount, 2);
  EXPECT_STREQ(first[0]->sapCode, "A");
  EXPECT_STREQ(first[1]->sapCode, "C");
  EXPECT_EQ(blocks(), kPerListing);

  TopLevelProduct** second = nullptr;
  int32_t* secondCount = nullptr;
  ASSERT_EQ(communicator_.getAllTopLevelProducts(&second, &secondCount), VEKDB_OK);
  EXPECT_EQ(blocks(), 2 * kPerListing);
  EXPECT_NE(second, first);
  EXPECT_STREQ(first[1]->productVersion, "2.0");  // the earlier list stays valid

  // Asked for directly, the referencing products are still handed out as a list.
  ProductReference** users = nullptr;
  int32_t* userCount = nullptr;
  ASSERT_EQ(communicator_.getReferencingProducts("B", "1.0", Family64Bit, &users, &userCount),
            VEKDB_OK);
  ASSERT_EQ(*userCount, 2);
  EXPECT_STREQ(users[1]->sapCode, "C");
  EXPECT_EQ(users[1]->processorFamily, Family32Bit);
  EXPECT_EQ(blocks(), 2 * kPerListing + 2 + 4 * 2);
}

}  // namespace
}  // namespace vekdb_test
