// What a long listing shows of every product, read by the same few statements however many
// products there are: the Name and InstallDir values, the newest install action's time and the
// sum of the packages' whole-number Size values.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "inspection/ProductDetails.h"
#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Product;
using VEKWrapper::ProductDetails;

class ProductDetailsTest : public CommonFilesTest {
 protected:
  // The database exists before a test body runs, so the helpers below can insert rows straight
  // away.
  ProductDetailsTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  // The family is stored as the text given, so a test can record one that is neither "32Bit" nor
  // "64Bit". The version is fixed at 1.0.
  void addUserAction(const std::string& code, const std::string& action, const std::string& time,
                     const std::string& family = "64Bit") {
    execSql(path_, "INSERT INTO user_action_info VALUES (" + quoted(code) + ", '1.0', " +
                       quoted(family) + ", " + quoted(action) + ", " + quoted(time) + ")");
  }
  // With `packageRow` false the size is recorded for a package that has no row of its own.
  void addSize(const std::string& code, const std::string& package, const std::string& size,
               bool packageRow = true) {
    if (packageRow) addPackage(path_, code, "1.0", "64Bit", package, "1.0");
    execSql(path_, "INSERT INTO package_installation_meta_info VALUES (" + quoted(code) +
                       ", '1.0', '64Bit', " + quoted(package) + ", '1.0', 'Size', " + quoted(size) +
                       ")");
  }

  // Opens the file read-only and collects the details. EXPECT is used because ASSERT cannot stand
  // in a function that returns a value.
  std::map<Product, ProductDetails> read() {
    EXPECT_EQ(communicator_.initDatabaseAt(path_, 0), VEKDB_OK);
    std::map<Product, ProductDetails> details;
    EXPECT_EQ(VEKWrapper::productDetails(communicator_, details), VEKDB_OK);
    return details;
  }

  const std::string path_;
  VEKWrapper::VEKDBCommunicator communicator_;
};

TEST_F(ProductDetailsTest, EachDetailIsWhatTheFileRecords) {
  addProduct(path_, "APP", "1.0", "64Bit");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", "/opt/app");
  // The action matches in either letter case, so the February row wins over the January one. The
  // March row is newer but is an update, so it does not count.
  addUserAction("APP", "install", "2026-01-01T00:00:00Z");
  addUserAction("APP", "Install", "2026-02-01T00:00:00Z");
  addUserAction("APP", "update", "2026-03-01T00:00:00Z");
  // Of the four sizes two count: 10 + 32 = 42.
  addSize("APP", "main", "10");
  addSize("APP", "extra", "32");
  addSize("APP", "docs", "12 MB");        // not a whole number: left out
  addSize("APP", "gone", "1000", false);  // a package the product has no row for
  // This product is known from its action row alone, and its family is a text without a number.
  addUserAction("WEIRD", "install", "2025-12-24T00:00:00Z", "amd64");

  const std::map<Product, ProductDetails> details = read();
  // Family number 1 finds the rows stored as "64Bit". A missing key would make at() throw and fail
  // the test.
  const ProductDetails& app = details.at(Product::withFamily("APP", "1.0", 1));
  EXPECT_EQ(app.name, "App");
  EXPECT_EQ(app.installDir, "/opt/app");
  EXPECT_EQ(app.installedAt, "2026-02-01T00:00:00Z");
  EXPECT_EQ(app.size, 42u);
  const ProductDetails& weird = details.at(Product::withFamilyText("WEIRD", "1.0", "amd64"));
  EXPECT_EQ(weird.installedAt, "2025-12-24T00:00:00Z");
  // Details that were not recorded stay without a value, which differs from a size of 0 or an
  // empty name.
  EXPECT_FALSE(weird.size.has_value());
  EXPECT_FALSE(weird.name.has_value());
}

TEST_F(ProductDetailsTest, AThousandProductsAreReadByTheSameStatementsAsOne) {
  // Builds a separate database holding that many products and returns the statements that reading
  // them ran.
  auto statementsFor = [&](int products) {
    return statementsOfRead(folder_.file("details-" + std::to_string(products) + ".db"), products,
                            [&](VEKWrapper::VEKDBCommunicator& communicator) {
                              std::map<Product, ProductDetails> details;
                              EXPECT_EQ(VEKWrapper::productDetails(communicator, details),
                                        VEKDB_OK);
                              // Shows that the read really covered the products; otherwise two
                              // equal statement lists could come from reads that found nothing.
                              EXPECT_EQ(details.size(), static_cast<std::size_t>(products));
                            });
  };
  const std::vector<std::string> one = statementsFor(1);
  // The whole lists are compared, so one extra statement per product, or a different order, fails
  // here.
  EXPECT_EQ(statementsFor(1000), one);
  // Inside one read transaction.
  ASSERT_GE(one.size(), 2u);
  // rfind with position 0 tests the prefix alone, so any form of BEGIN will do.
  EXPECT_EQ(one.front().rfind("BEGIN", 0), 0u) << one.front();
}

}  // namespace
}  // namespace vekdb_test
