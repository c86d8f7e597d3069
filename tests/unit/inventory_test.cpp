// The inventory in process: what it says of each product is what the listing, the library's
// lookup and the check say, and it is read by the same statements however many products there
// are.
#include "inspection/Inventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inspection/DatabaseCheck.h"
#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Inventory;
using VEKWrapper::InventoryPart;
using VEKWrapper::InventoryProduct;
using VEKWrapper::VEKDBCommunicator;

class InventoryTest : public CommonFilesTest {
 protected:
  InventoryTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  Inventory read(VEKDBCommunicator& communicator) {
    Inventory inventory;
    InventoryPart failed = InventoryPart::kSnapshot;
    EXPECT_EQ(VEKWrapper::readInventory(communicator, std::nullopt, inventory, failed), VEKDB_OK);
    return inventory;
  }

  const std::string path_;
};

TEST_F(InventoryTest, EachProductIsWhatTheLookupAndTheListingSay) {
  const std::string present = folder_.file("present");
  std::filesystem::create_directory(present);
  execSql(path_,
          "INSERT INTO product_installation_info VALUES ('APP', '1.0', '64Bit', 1), "
          "('LIB', '1.0', '64Bit', 1), ('GONE', '1.0', '32Bit', 1), ('ODD', '1.0', 'amd64', 1);"
          "INSERT INTO product_reference_info VALUES ('LIB', '1.0', '64Bit', 'APP', '1.0', "
          "'64Bit', 'dependency');"
          "INSERT INTO product_installation_meta_info VALUES "
          "('APP', '1.0', '64Bit', 'Name', 'App'), ('APP', '1.0', '64Bit', 'InstallDir', " +
              quoted(present) +
              "), ('GONE', '1.0', '32Bit', 'InstallDir', '/no/such/gone'), "
              // Named only through a BLOB cell: the lookup finds no directory for LIB.
              "(X'4C4942', '1.0', '64Bit', 'InstallDir', " +
              quoted(present) +
              "), ('ODD', '1.0', 'amd64', 'InstallDir', '/no/such/odd');"
              "INSERT INTO user_action_info VALUES ('APP', '1.0', '64Bit', 'install', "
              "'2026-01-02T00:00:00Z'), ('LIB', '1.0', '64Bit', 'install', "
              "'2026-01-01T00:00:00Z')");
  VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabaseAt(path_, 0), VEKDB_OK);
  const Inventory inventory = read(communicator);

  const struct {
    const char* code;
    const char* family;
    std::optional<std::string> name;
    bool topLevel;
    std::optional<std::string> installDir;
    bool exists;
  } expected[] = {
      {"APP", "64Bit", "App", true, present, true},
      {"GONE", "32Bit", std::nullopt, true, "/no/such/gone", false},
      {"LIB", "64Bit", std::nullopt, false, std::nullopt, false},
      // The lookup cannot be asked about a family text that names no family; the one read
      // finds its directory by its texts, as list --long and installdir do.
      {"ODD", "amd64", std::nullopt, false, "/no/such/odd", false},
  };
  ASSERT_EQ(inventory.products.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& want = expected[i];
    const InventoryProduct& got = inventory.products[i];
    SCOPED_TRACE(want.code);
    EXPECT_EQ(inventory.graph.product(got.id).sapCode, want.code);
    EXPECT_EQ(inventory.graph.product(got.id).familyText, want.family);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.topLevel, want.topLevel);
    EXPECT_EQ(got.installDir, want.installDir);
    EXPECT_EQ(got.installDirExists, want.exists);
    const VEKWrapper::Product& product = inventory.graph.product(got.id);
    if (!product.knownFamily()) continue;
    std::string dir;
    bool stored = false;
    const int32_t lookup = communicator.getProductInstallDir(
        product.sapCode.c_str(), product.version.c_str(), product.family, dir, &stored);
    EXPECT_EQ(got.installDir.has_value(), stored);
    EXPECT_EQ(got.installDirExists, lookup == VEKDB_OK);
  }
  EXPECT_EQ(inventory.lastActionTime, "2026-01-02T00:00:00Z");

  // The counts of the check, which the inventory runs on what it read itself.
  std::vector<VEKWrapper::Problem> problems;
  ASSERT_EQ(VEKWrapper::checkDatabase(communicator, problems), VEKDB_OK);
  std::vector<std::size_t> counts(VEKWrapper::kProblemKinds.size(), 0);
  for (const VEKWrapper::Problem& problem : problems) ++counts[problem.kind];
  EXPECT_EQ(inventory.problemCounts, counts);
  EXPECT_EQ(inventory.orphans, inventory.graph.orphans());
}

// What the first row newest first holds: a NULL time reads as the empty text, and sorts last.
TEST_F(InventoryTest, TheLastActionIsTheNewestTimeAsStored) {
  const struct {
    const char* times;
    std::optional<std::string> last;
  } cases[] = {
      {"", std::nullopt},
      {"(NULL)", ""},
      {"(NULL), ('2026-01-01T00:00:00Z'), ('2025-12-31T23:59:59Z')", "2026-01-01T00:00:00Z"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times);
    const std::string file = folder_.file("actions" + std::to_string(number++) + ".db");
    createCurrentDatabase(file);
    if (*c.times != '\0') {
      execSql(file, std::string("CREATE TEMP TABLE t (time); INSERT INTO t VALUES ") + c.times +
                        "; INSERT INTO user_action_info SELECT 'APP', '1.0', '64Bit', "
                        "'install' || rowid, time FROM t");
    }
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(file, 0), VEKDB_OK);
    EXPECT_EQ(read(communicator).lastActionTime, c.last);
  }
}

TEST_F(InventoryTest, AThousandProductsAreReadByTheSameStatementsAsOne) {
  auto statementsFor = [&](int products) {
    return statementsOfRead(folder_.file("inventory-" + std::to_string(products) + ".db"), products,
                            [&](VEKDBCommunicator& communicator) {
                              EXPECT_EQ(read(communicator).products.size(),
                                        static_cast<std::size_t>(products));
                            });
  };
  const std::vector<std::string> one = statementsFor(1);
  EXPECT_EQ(statementsFor(1000), one);
  // Inside one read transaction.
  ASSERT_GE(one.size(), 2u);
  EXPECT_EQ(one.front().rfind("BEGIN", 0), 0u) << one.front();
}

}  // namespace
}  // namespace vekdb_test
