// Removing a product whose family text names no family: its rows by that text and no other
// family's, its base version's rows, and what only it uses by the library's own removal.
#include <gtest/gtest.h>

#include <string>

#include "inspection/StoredTextRemoval.h"
#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

class StoredTextRemovalTest : public CommonFilesTest {
 protected:
  StoredTextRemovalTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  std::string codes(const char* table) const {
    std::string out;
    for (const auto& row : query(path_, std::string("SELECT SAPCode || ' ' || ProductVersion || ' "
                                                    "' || ProcessorFamily FROM ") +
                                            table + " ORDER BY 1")) {
      out += (out.empty() ? "" : ", ") + row[0];
    }
    return out;
  }

  const std::string path_;
};

TEST_F(StoredTextRemovalTest, RemovesItsOwnRowsAndWhatOnlyItUsesAndNoOtherFamilysRows) {
  // W uses D, which nothing else uses, and S, which T uses too; W 1.0 64Bit is another product.
  for (const char* code : {"D", "S", "T"}) addProduct(path_, code, "1.0", "64Bit");
  addProduct(path_, "W", "1.0", "amd64");
  addProduct(path_, "W", "0.9", "amd64");
  addProduct(path_, "W", "1.0", "64Bit");
  addMeta(path_, "W", "1.0", "amd64", "BaseVersion", "0.9");
  addMeta(path_, "W", "1.0", "64Bit", "Name", "The other W");
  addPackage(path_, "W", "1.0", "amd64", "w-core", "1.0");
  addPackage(path_, "W", "1.0", "64Bit", "w-other", "1.0");
  addReference(path_, "D", "1.0", "64Bit", "W", "1.0", "amd64");
  addReference(path_, "S", "1.0", "64Bit", "W", "1.0", "amd64");
  addReference(path_, "S", "1.0", "64Bit", "T", "1.0", "64Bit");
  addReference(path_, "S", "1.0", "64Bit", "W", "1.0", "64Bit");

  VEKWrapper::VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabaseAt(path_, 1), VEKDB_OK);
  ASSERT_EQ(VEKWrapper::removeByStoredText(
                communicator, VEKWrapper::Product::withFamilyText("W", "1.0", "amd64")),
            VEKDB_OK);

  EXPECT_EQ(codes("product_installation_info"), "S 1.0 64Bit, T 1.0 64Bit, W 1.0 64Bit");
  EXPECT_EQ(codes("product_installation_meta_info"), "W 1.0 64Bit");
  EXPECT_EQ(codes("package_installation_info"), "W 1.0 64Bit");
  EXPECT_EQ(query(path_,
                  "SELECT ReferencingSAPCode || ' ' || ReferencingProcessorFamily FROM "
                  "product_reference_info ORDER BY 1"),
            (Rows{{"T 64Bit"}, {"W 64Bit"}}));
}

}  // namespace
}  // namespace vekdb_test
