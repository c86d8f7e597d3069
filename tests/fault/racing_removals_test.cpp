// Several processes remove products from the same file at the same instant: all the same
// products, or overlapping lists of products that share dependencies. A removal decides that a
// dependency goes with the product from who else still uses it, while other removals delete
// references under it; whatever the interleaving, no product that stays may lose a dependency,
// and the file must keep at least what the same removals made one after another keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fault/FaultSupport.h"
#include "fault/SessionWorkers.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

// Races are repeated this many times per case. The removal that took a dependency's one
// remaining user for the product being removed broke the file in 79 to 90 rounds of 90 per case
// (on 2 and on 15 cores); 12 rounds caught it in every case in 25 runs of 25.
constexpr int kRounds = 12;

constexpr int kTopProducts = 4;
// Dependencies per top-level product, at each of two levels, that the lasting product shares.
constexpr int kSharedPerLevel = 3;

struct Product {
  std::string code;
  std::string version;
  std::string family;  // as stored: "32Bit" or "64Bit"

  bool operator<(const Product& other) const {
    return std::tie(code, version, family) < std::tie(other.code, other.version, other.family);
  }
};

std::string keyValues(const Product& p) {
  return quoted(p.code) + ", " + quoted(p.version) + ", " + quoted(p.family);
}

// An installed product with meta-information and a package, as SQL.
std::string installedSql(const Product& p, const std::string& latestVersion = "") {
  const std::string key = keyValues(p);
  std::string sql = "INSERT INTO product_installation_info VALUES (" + key + ", 1);";
  sql += "INSERT INTO product_installation_meta_info VALUES (" + key + ", 'Name', " +
         quoted(p.code + " name") + ");";
  if (!latestVersion.empty()) {
    sql += "INSERT INTO product_installation_meta_info VALUES (" + key +
           ", 'LatestInstalledVersion', " + quoted(latestVersion) + ");";
  }
  sql += "INSERT INTO package_installation_info VALUES (" + key + ", 'core', '1.0');";
  sql += "INSERT INTO package_installation_meta_info VALUES (" + key +
         ", 'core', '1.0', 'Size', '1');";
  sql += "INSERT INTO Package_reference_info VALUES ('core', '1.0', " + key + ", 'dependency');";
  return sql;
}

std::string referenceSql(const Product& used, const Product& user) {
  return "INSERT INTO product_reference_info VALUES (" + keyValues(used) + ", " + keyValues(user) +
         ", 'dependency');";
}

const Product kKeeper{"KEEP", "1.0", "64Bit"};

Product top(int j) { return {"TOP" + std::to_string(j % kTopProducts), "1.0", "64Bit"}; }

// Each TOPj, top-level at the start:
//   MIDj (only TOPj)  ->  OWNj (only MIDj), DEEPj-i (also KEEP)
//   COMj (also TOPj+1) -> CLEAFj (only COMj)
//   LATj 1.0 (also KEEP; its LatestInstalledVersion names LATj 2.0, installed and used by none)
//   SHj-i (also KEEP)
// A product's private dependencies come before its shared ones: while one removal writes the
// private ones, another that listed the same product's dependencies falls behind, and reaches
// the shared ones after the first deleted the references to them.
std::string fixtureSql() {
  std::string sql = "BEGIN;" + installedSql(kKeeper);
  for (int j = 0; j < kTopProducts; ++j) {
    const std::string n = std::to_string(j);
    const Product product = top(j);
    const Product mid{"MID" + n, "1.0", "64Bit"};
    const Product own{"OWN" + n, "1.0", "32Bit"};
    const Product common{"COM" + n, "1.0", "64Bit"};
    const Product leaf{"CLEAF" + n, "1.0", "32Bit"};
    const Product latest{"LAT" + n, "1.0", "32Bit"};
    const Product newest{"LAT" + n, "2.0", "32Bit"};
    sql += installedSql(product) + installedSql(mid) + installedSql(own) + installedSql(common) +
           installedSql(leaf) + installedSql(latest, "2.0") + installedSql(newest);
    sql += referenceSql(mid, product) + referenceSql(common, product) +
           referenceSql(common, top(j + 1)) + referenceSql(latest, product) +
           referenceSql(latest, kKeeper) + referenceSql(own, mid) + referenceSql(leaf, common);
    for (int i = 0; i < kSharedPerLevel; ++i) {
      const std::string m = n + "-" + std::to_string(i);
      const Product deep{"DEEP" + m, "1.0", "32Bit"};
      const Product shared{"SH" + m, "1.0", "32Bit"};
      sql += installedSql(deep) + installedSql(shared);
      sql += referenceSql(deep, mid) + referenceSql(deep, kKeeper) + referenceSql(shared, product) +
             referenceSql(shared, kKeeper);
    }
  }
  return sql + "COMMIT;";
}

std::set<Product> installedProducts(const std::string& path) {
  std::set<Product> products;
  for (const auto& row : query(path, "SELECT * FROM product_installation_info")) {
    products.insert({row[0], row[1], row[2]});
  }
  return products;
}

// References from a product still installed to one that was installed and is gone.
std::vector<std::string> danglingReferences(const std::string& path,
                                            const std::set<Product>& installedBefore) {
  const std::set<Product> installed = installedProducts(path);
  std::vector<std::string> dangling;
  for (const auto& row : query(path, "SELECT * FROM product_reference_info")) {
    const Product used{row[0], row[1], row[2]};
    const Product user{row[3], row[4], row[5]};
    if (installed.count(user) != 0 && installed.count(used) == 0 &&
        installedBefore.count(used) != 0) {
      dangling.push_back(user.code + " " + user.version + " " + user.family + " -> " + used.code +
                         " " + used.version + " " + used.family);
    }
  }
  return dangling;
}

enum class Lists { kSame, kOverlapping };

struct RaceCase {
  const char* name;
  int processes;
  Lists lists;
};

// kSame: every worker removes TOP0 and TOP1. kOverlapping: workers go in pairs; the first of a
// pair removes three neighbours TOPk, TOPk+1, TOPk+2 and the second the same three backwards, so
// the two start on different products and meet on the middle one, which shares a dependency
// with each of its neighbours.
std::vector<Product> removalsOf(const RaceCase& race, int worker) {
  if (race.lists == Lists::kSame) return {top(0), top(1)};
  const int first = worker / 2 * 2;
  std::vector<Product> removals{top(first), top(first + 1), top(first + 2)};
  if (worker % 2 == 1) std::reverse(removals.begin(), removals.end());
  return removals;
}

std::vector<std::string> removeOrders(const std::vector<Product>& products) {
  std::vector<std::string> orders;
  for (const Product& p : products) {
    orders.insert(orders.end(), {"remove", p.code, p.version, p.family.substr(0, 2)});
  }
  return orders;
}

void PrintTo(const RaceCase& race, std::ostream* out) { *out << race.name; }

class RacingRemovalsTest : public CommonFilesTest, public ::testing::WithParamInterface<RaceCase> {
 protected:
  // The rows that the same removals, made one after another by one lone session, keep.
  std::set<std::string> rowsKeptOneAfterAnother() {
    const std::filesystem::path alone = folder_.path() / "alone";
    std::filesystem::create_directories(alone / "Zarbo" / "vorn");
    const std::string path = (alone / "Zarbo" / "vorn" / "qzvek.db").string();
    createCurrentDatabase(path);
    execSql(path, fixtureSql());
    std::vector<std::string> orders{"open", "rw"};
    for (int w = 0; w < GetParam().processes; ++w) {
      append(orders, removeOrders(removalsOf(GetParam(), w)));
    }
    orders.push_back("close");
    std::string output;
    EXPECT_EQ(runWorkerAlone(orders, alone.string(), output), 0) << output;
    return allRows(path);
  }
};

TEST_P(RacingRemovalsTest, KeepsEveryDependencyOfWhatStays) {
  const RaceCase& race = GetParam();
  const std::string path = prepareDatabaseFolder();
  const std::set<std::string> expected = rowsKeptOneAfterAnother();
  int busyResults = 0;

  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(path);
    createCurrentDatabase(path);
    execSql(path, fixtureSql());
    const std::set<Product> installedBefore = installedProducts(path);

    Barrier start;
    std::vector<std::unique_ptr<SessionWorker>> workers;
    for (int w = 0; w < race.processes; ++w) {
      std::vector<std::string> orders = start.waitOrder();
      append(orders, {"open", "rw"});
      append(orders, removeOrders(removalsOf(race, w)));
      append(orders, {"list", "close"});
      workers.push_back(
          std::make_unique<SessionWorker>(orders, std::vector<const Barrier*>{&start}));
    }
    // Released only once every worker waits, so that all of them start together.
    for (auto& worker : workers) EXPECT_TRUE(worker->readThrough("waiting")) << worker->output();
    start.release();
    for (size_t w = 0; w < workers.size(); ++w) {
      EXPECT_EQ(workers[w]->finish(), 0) << "worker " << w << ":\n" << workers[w]->output();
      busyResults += workers[w]->busyResults();
      // Its listing, made after its own removals, shows the lasting product and none it removed.
      EXPECT_NE(workers[w]->output().find("\n  KEEP 1.0 1 1\n"), std::string::npos);
      for (const Product& p : removalsOf(race, static_cast<int>(w))) {
        EXPECT_EQ(workers[w]->output().find("\n  " + p.code + " "), std::string::npos);
      }
    }

    EXPECT_EQ(integrityCheck(path), "ok");
    EXPECT_EQ(danglingReferences(path, installedBefore), std::vector<std::string>{});
    const std::set<std::string> rows = allRows(path);
    std::vector<std::string> lost;
    for (const std::string& row : expected) {
      if (rows.count(row) == 0) lost.push_back(row);
    }
    EXPECT_TRUE(lost.empty()) << lost.size()
                              << " rows that the removals one after another keep are gone, as "
                              << (lost.empty() ? "" : lost.front());
  }
  RecordProperty("busy_results", busyResults);
  std::printf("%s: %d BUSY results met and retried\n", race.name, busyResults);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessesAndLists, RacingRemovalsTest,
    ::testing::Values(RaceCase{"TwoProcessesSameProducts", 2, Lists::kSame},
                      RaceCase{"EightProcessesSameProducts", 8, Lists::kSame},
                      RaceCase{"TwoProcessesOverlapping", 2, Lists::kOverlapping},
                      RaceCase{"EightProcessesOverlapping", 8, Lists::kOverlapping}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vekdb_test
