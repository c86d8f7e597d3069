// The inspection core's reads of one product: its row and its meta-information, for a product
// of a known family and for one whose stored family text names none, each finding that
// product's rows and no other family's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "inspection/ProductReads.h"
#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Product;
using VEKWrapper::ProductRow;
using VEKWrapper::VEKDBCommunicator;
using Meta = std::vector<std::pair<std::string, std::string>>;

class ProductReadsTest : public CommonFilesTest {
 protected:
  ProductReadsTest() : path_(prepareDatabaseFolder()) {
    createCurrentDatabase(path_);
    // One code and version in three families, two of them texts that name no family.
    for (const char* family : {"64Bit", "amd64", "x86_64"}) {
      addProduct(path_, "WEIRD", "1.0", family, family == std::string("amd64") ? "7" : "1");
      addMeta(path_, "WEIRD", "1.0", family, "Name", std::string("Weird ") + family);
    }
    addMeta(path_, "WEIRD", "1.0", "amd64", "InstallDir", "/opt/weird");
    EXPECT_EQ(communicator_.initDatabaseAt(path_, 0), VEKDB_OK);
  }

  const std::string path_;
  VEKDBCommunicator communicator_;
};

TEST_F(ProductReadsTest, MetaValuesOfAProductGiveItsOwnRowsWhateverItsFamilyText) {
  const struct {
    Product product;
    Meta expected;
  } cases[] = {
      {Product::withFamilyText("WEIRD", "1.0", "amd64"),
       {{"InstallDir", "/opt/weird"}, {"Name", "Weird amd64"}}},
      {Product::withFamilyText("WEIRD", "1.0", "x86_64"), {{"Name", "Weird x86_64"}}},
      {Product::withFamily("WEIRD", "1.0", 1), {{"Name", "Weird 64Bit"}}},
      {Product::withFamilyText("WEIRD", "1.0", "x86"), {}},
      {Product::withFamilyText("WEIRD", "1.0", ""), {}},
  };
  for (const auto& each : cases) {
    Meta meta{{"left", "over"}};
    ASSERT_EQ(VEKWrapper::metaValues(communicator_, each.product, meta), VEKDB_OK);
    std::sort(meta.begin(), meta.end());
    EXPECT_EQ(meta, each.expected) << "'" << each.product.familyText << "'";
  }
}

TEST_F(ProductReadsTest, TheRowOfAProductOfNoFamilyIsFoundByItsStoredText) {
  ProductRow row;
  ASSERT_EQ(
      VEKWrapper::productRow(communicator_, Product::withFamilyText("WEIRD", "1.0", "amd64"), row),
      VEKDB_OK);
  EXPECT_EQ(row.product.familyText, "amd64");
  EXPECT_EQ(row.status, "7");
  EXPECT_EQ(
      VEKWrapper::productRow(communicator_, Product::withFamilyText("WEIRD", "1.0", "x86"), row),
      VEKDB_NOT_FOUND);
  EXPECT_EQ(VEKWrapper::productRow(communicator_, Product::withFamily("WEIRD", "1.0", 0), row),
            VEKDB_NOT_FOUND);
}

}  // namespace
}  // namespace vekdb_test
