// Questions about one product and the deletes of its rows, on real database files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Files.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/Tables.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ProductPackages;
using VEKWrapper::ProductReference;
using VEKWrapper::VEKDBCommunicator;

class ProductQueriesTest : public ::testing::Test {
 protected:
  // Creates the file but does not open it, so that a test can add rows, choose the access mode or
  // take a hash of the file first.
  ProductQueriesTest() { createCurrentDatabase(path_); }

  // ASSERT in a helper leaves the helper, not the test, so after a failed opening the later calls
  // fail as well.
  void open(bool writable = true) {
    ASSERT_EQ(communicator_.initDatabaseAt(path_, writable ? 1 : 0), VEKDB_OK);
  }

  // The order of these three matters: the path is built from the folder, and on destruction the
  // communicator goes before the folder that holds its file.
  TestFolder folder_;
  const std::string path_ = folder_.file("qzvek.db");
  VEKDBCommunicator communicator_;
};

// Placeholders that an untouched output keeps.
ProductReference** const kUntouchedList = reinterpret_cast<ProductReference**>(0x1);
// These addresses are compared and never read through. Null would not serve as a placeholder,
// because a call that clears its output on failure would then go unnoticed.
int32_t* const kUntouchedCount = reinterpret_cast<int32_t*>(0x2);
ProductPackages* const kUntouchedPackages = reinterpret_cast<ProductPackages*>(0x3);

TEST_F(ProductQueriesTest, MetaInfoLookupsMatchStoredTextsExactly) {
  // Each product gets a single metadata row, so a lookup without a key condition has one possible
  // answer.
  addMeta(path_, "ONLY32", "1.0", "32Bit", "Name", "Alpha");
  addMeta(path_, "O'Neil", "1.0", "64Bit", "Name", "Quoted");
  addMeta(path_, "LOWER", "1.0", "64bit", "Name", "Lower-case family");
  open();

  // A null `key` drops the condition on the key, while an empty one is a condition that no row
  // here meets.
  struct Case {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
    const char* key;
    int32_t result;
    const char* value;  // for VEKDB_OK
  };
  // Most rows change one part of a lookup that would succeed: the letter case, a space before or
  // after, "1.00" for "1.0", or the family. The texts with quotes must be taken as data: as SQL,
  // the OR would make the condition true and find a row.
  const Case cases[] = {
      {"ONLY32", "1.0", Family32Bit, "Name", VEKDB_OK, "Alpha"},
      {"ONLY32", "1.0", Family32Bit, nullptr, VEKDB_OK, "Alpha"},  // no key condition
      {"ONLY32", "1.0", Family64Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"only32", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32 ", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {" ONLY32", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0 ", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.00", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "Name ", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "", VEKDB_NOT_FOUND, nullptr},
      {"O'Neil", "1.0", Family64Bit, "Name", VEKDB_OK, "Quoted"},
      {"x' OR '1'='1", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "x' OR '1'='1", VEKDB_NOT_FOUND, nullptr},
      // A family text in another letter case names no family, so no family finds it.
      {"LOWER", "1.0", Family64Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"LOWER", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sapCode) + "/" + c.version + "/" + std::to_string(c.family) + "/" +
                 (c.key != nullptr ? c.key : "<null>"));
    std::string value = "keep";
    EXPECT_EQ(communicator_.getProductMetaInfo(c.sapCode, c.version, c.family, c.key, value),
              c.result);
    // A lookup that finds nothing must leave the caller's text alone. The null `value` of such
    // rows is not used, as the expected text is then "keep".
    EXPECT_EQ(value, c.result == VEKDB_OK ? c.value : "keep");
  }
}

TEST_F(ProductQueriesTest, NullAndEmptyStoredValuesReadAsEmptyText) {
  // The two rows differ in what they store: NULL under Name, an empty text under Platform.
  execSql(
      path_,
      "INSERT INTO product_installation_meta_info VALUES ('ABC', '1.0', '64Bit', 'Name', NULL);"
      "INSERT INTO product_installation_meta_info VALUES ('ABC', '1.0', '64Bit', 'Platform', '')");
  open();
  for (const char* key : {"Name", "Platform"}) {
    // Starts with other text, so the test sees that the call clears it. The row exists, so the
    // result is VEKDB_OK and not VEKDB_NOT_FOUND.
    std::string value = "stale";
    EXPECT_EQ(communicator_.getProductMetaInfo("ABC", "1.0", Family64Bit, key, value), VEKDB_OK)
        << key;
    EXPECT_EQ(value, "") << key;
  }
}

// The tool tells a directory that is not recorded from one that is recorded but missing.
TEST_F(ProductQueriesTest, InstallDirMustExistAndSaysWhetherOneIsStored) {
  // Nothing creates this path, so the row that names it records a directory that is not there.
  const std::string missing = folder_.file("gone");
  addMeta(path_, "HERE", "1.0", "64Bit", "InstallDir", folder_.path().string());
  addMeta(path_, "GONE", "1.0", "64Bit", "InstallDir", missing);
  addMeta(path_, "EMPTY", "1.0", "64Bit", "InstallDir", "");
  addMeta(path_, "OTHER", "1.0", "64Bit", "Name", "no directory");
  open(false);

  // VEKDB_NOT_FOUND covers three situations that the outputs tell apart: GONE gives its recorded
  // path, EMPTY gives no text but has a row, and OTHER has no InstallDir row. A refused family
  // also sets `stored` to false.
  const struct {
    const char* sapCode;
    ProcessorFamily family;
    int32_t result;
    std::string dir;
    bool stored;
  } cases[] = {
      {"HERE", Family64Bit, VEKDB_OK, folder_.path().string(), true},
      {"GONE", Family64Bit, VEKDB_NOT_FOUND, missing, true},
      {"EMPTY", Family64Bit, VEKDB_NOT_FOUND, "", true},
      {"OTHER", Family64Bit, VEKDB_NOT_FOUND, "", false},
      {"HERE", Family32Bit, VEKDB_NOT_FOUND, "", false},
      {"HERE", FamilyNotGiven, VEKDB_INVALID_ARGUMENT, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sapCode) + " " + std::to_string(c.family));
    std::string dir;
    // Starts as the opposite of the expected answer, so the call must write it in each case, the
    // refused one included.
    bool stored = !c.stored;
    EXPECT_EQ(communicator_.getProductInstallDir(c.sapCode, "1.0", c.family, dir, &stored),
              c.result);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(stored, c.stored);
  }
}

// The read queries, each called with outputs that hold placeholders; a result other than
// VEKDB_OK must leave every output as it was.
enum class Query { kMetaInfo, kPackages, kDependents, kReferencing };

// The two flags have defaults so that rows can leave them out. Only the reference queries look at
// them; the metadata and package queries are given their output in each case.
struct QueryCase {
  Query query;
  const char* sapCode;
  const char* version;
  ProcessorFamily family;
  int32_t result;
  bool withList = true;   // the list output is given (reference lists)
  bool withCount = true;  // the count output is given (reference lists)
};

// Indexed by the numeric value of Query, so the names must keep the order of its enumerators.
const char* const kQueryNames[] = {"meta", "packages", "dependents", "referencing"};

// Runs one query with placeholder outputs and checks the result code, then that the placeholders
// are still there. It suits failing cases alone, since a successful query would replace its
// output.
void expectOutputsKept(VEKDBCommunicator& communicator, const QueryCase& c) {
  SCOPED_TRACE(std::string(kQueryNames[static_cast<int>(c.query)]) + " " +
               (c.sapCode != nullptr ? c.sapCode : "<null>") + "/" +
               (c.version != nullptr ? c.version : "<null>") + "/" + std::to_string(c.family) +
               (c.withList ? "" : " no list") + (c.withCount ? "" : " no count"));
  std::string value = "keep";
  ProductPackages* packages = kUntouchedPackages;
  ProductReference** list = kUntouchedList;
  int32_t* count = kUntouchedCount;
  // Leaving an output out means passing null for its address. The local placeholder is then not
  // handed over and the check on it holds by itself.
  ProductReference*** listOut = c.withList ? &list : nullptr;
  int32_t** countOut = c.withCount ? &count : nullptr;
  int32_t result = -1;
  // Each query is handed its own outputs only, so the checks after the switch can be the same for
  // all four.
  switch (c.query) {
    case Query::kMetaInfo:
      result = communicator.getProductMetaInfo(c.sapCode, c.version, c.family, "Name", value);
      break;
    case Query::kPackages:
      result = communicator.getInstalledPackages(c.sapCode, c.version, c.family, &packages);
      break;
    case Query::kDependents:
      result = communicator.getDependentProducts(c.sapCode, c.version, c.family, listOut, countOut);
      break;
    case Query::kReferencing:
      result =
          communicator.getReferencingProducts(c.sapCode, c.version, c.family, listOut, countOut);
      break;
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(value, "keep");
  EXPECT_EQ(packages, kUntouchedPackages);
  EXPECT_EQ(list, kUntouchedList);
  EXPECT_EQ(count, kUntouchedCount);
}

// Every query of one product, expecting one result.
std::vector<QueryCase> everyQuery(const char* sapCode, int32_t result) {
  // The version and family are fixed, so the callers record their product as 1.0 and 64Bit.
  std::vector<QueryCase> cases;
  for (const Query query :
       {Query::kMetaInfo, Query::kPackages, Query::kDependents, Query::kReferencing}) {
    cases.push_back({query, sapCode, "1.0", Family64Bit, result});
  }
  return cases;
}

TEST_F(ProductQueriesTest, RefusedQueriesAndQueriesWithoutRowsLeaveEveryOutputAsItWas) {
  // ABC has metadata, a package and a reference row in each role. A refused call for it therefore
  // fails because of its arguments, not because there was nothing to find.
  addMeta(path_, "ABC", "1.0", "64Bit", "Name", "Alpha");
  addPackage(path_, "ABC", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "ABC", "1.0", "64Bit");
  addReference(path_, "ABC", "1.0", "64Bit", "USER", "1.0", "64Bit");
  open();

  constexpr Query kMeta = Query::kMetaInfo;
  constexpr Query kDependents = Query::kDependents;
  constexpr Query kReferencing = Query::kReferencing;
  constexpr int32_t kRefused = VEKDB_INVALID_ARGUMENT;
  constexpr int32_t kNone = VEKDB_NOT_FOUND;
  // The two reference queries look at opposite sides of a row. In addReference the product that is
  // depended on comes first and the one that uses it second. USER appears only as a user, so
  // kReferencing finds nothing for it; DEP appears only as a dependency, so kDependents finds
  // nothing for it.
  const QueryCase cases[] = {
      // Refused: a missing text, an unnamed family, a missing output.
      {kMeta, nullptr, "1.0", Family64Bit, kRefused},
      {kMeta, "ABC", nullptr, Family64Bit, kRefused},
      {kMeta, "ABC", "1.0", FamilyNotGiven, kRefused},
      {kMeta, "ABC", "1.0", -1, kRefused},
      {kMeta, "ABC", "1.0", INT32_MIN, kRefused},
      {kDependents, nullptr, "1.0", Family64Bit, kRefused},
      {kDependents, "ABC", nullptr, Family64Bit, kRefused},
      {kDependents, "ABC", "1.0", FamilyNotGiven, kRefused},
      {kDependents, "ABC", "1.0", -1, kRefused},
      {kDependents, "ABC", "1.0", INT32_MIN, kRefused},
      {kDependents, "ABC", "1.0", Family64Bit, kRefused, false, true},
      {kDependents, "ABC", "1.0", Family64Bit, kRefused, true, false},
      {kReferencing, nullptr, "1.0", Family64Bit, kRefused},
      {kReferencing, "ABC", nullptr, Family64Bit, kRefused},
      {kReferencing, "ABC", "1.0", FamilyNotGiven, kRefused},
      {kReferencing, "ABC", "1.0", -1, kRefused},
      {kReferencing, "ABC", "1.0", INT32_MIN, kRefused},
      {kReferencing, "ABC", "1.0", Family64Bit, kRefused, false, true},
      {kReferencing, "ABC", "1.0", Family64Bit, kRefused, true, false},
      // No rows: a product that no row names, one named only in the other role, another family
      // or letter case of a named product.
      {kReferencing, "NONE", "1.0", Family64Bit, kNone},
      {kReferencing, "DEP", "1.0", Family32Bit, kNone},
      {kReferencing, "dep", "1.0", Family64Bit, kNone},
      {kReferencing, "USER", "1.0", Family64Bit, kNone},
      {kDependents, "DEP", "1.0", Family64Bit, kNone},
      {kDependents, "ABC", "1.0", Family32Bit, kNone},
      {kMeta, "ABC", "1.0", Family32Bit, kNone},
      {Query::kPackages, "ABC", "3.0", Family64Bit, kNone},
  };
  for (const QueryCase& c : cases) expectOutputsKept(communicator_, c);
  // Neither a refusal nor an empty result may leave a block counted as handed out, because the
  // caller received no pointer to release.
  EXPECT_EQ(communicator_.issuedBlocks().count(), 0u);
}

TEST_F(ProductQueriesTest, InstalledPackagesComeInEngineOrderWithCopiesOfTheProduct) {
  // A package with an empty name and version is still a row, so it must be listed and counted. The
  // last two rows differ from the query in family or in version and must stay out.
  addPackage(path_, "ABC", "1.0", "64Bit", "", "");
  addPackage(path_, "ABC", "1.0", "64Bit", "core", "1.0.1");
  addPackage(path_, "ABC", "1.0", "32Bit", "other-family", "1");
  addPackage(path_, "ABC", "2.0", "64Bit", "other-version", "1");
  open();

  // Held in named strings so that their addresses can be compared with those in the result.
  const std::string sapCode = "ABC";
  const std::string version = "1.0";
  ProductPackages* packages = kUntouchedPackages;
  ASSERT_EQ(
      communicator_.getInstalledPackages(sapCode.c_str(), version.c_str(), Family64Bit, &packages),
      VEKDB_OK);
  ASSERT_NE(packages, kUntouchedPackages);
  EXPECT_STREQ(packages->sapCode, "ABC");
  // The result must hold its own copy of the text. Pointing at the argument would leave it
  // dangling once the caller's string is gone.
  EXPECT_NE(packages->sapCode, sapCode.c_str());
  EXPECT_STREQ(packages->productVersion, "1.0");
  EXPECT_NE(packages->productVersion, version.c_str());
  EXPECT_EQ(packages->processorFamily, Family64Bit);
  // ASSERT, because the lines after it index the array by this count.
  ASSERT_EQ(packages->packageCount, 2);
  EXPECT_STREQ(packages->packages[0]->packageName, "");
  EXPECT_STREQ(packages->packages[0]->packageVersion, "");
  EXPECT_STREQ(packages->packages[1]->packageName, "core");
  EXPECT_STREQ(packages->packages[1]->packageVersion, "1.0.1");
}

TEST_F(ProductQueriesTest, ReferenceListsNameTheOtherProductOfEachRow) {
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "2.0", "64Bit", "required");
  addReference(path_, "LIB", "3.0", "32Bit", "APP", "2.0", "64Bit", "optional");
  // The stored family "64BIT" is no known text, since the match is exact. The row is still listed,
  // with FamilyNotGiven as its family.
  addReference(path_, "ODD", "1.0", "64BIT", "APP", "2.0", "64Bit", "odd");
  addReference(path_, "DEP", "1.0", "64Bit", "TOOL", "5.0", "32Bit", "shared");
  addReference(path_, "NOTAPP", "1.0", "64Bit", "APP", "2.0", "32Bit");  // other family of APP
  open();

  struct Expected {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
    const char* type;
  };
  // The length is checked with ASSERT before the list is indexed. ASSERT leaves just this lambda,
  // so the test itself goes on to its next query.
  auto expectList = [](ProductReference** list, const int32_t* count,
                       const std::vector<Expected>& expected) {
    ASSERT_EQ(*count, static_cast<int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(list[i]->sapCode, expected[i].sapCode);
      EXPECT_STREQ(list[i]->productVersion, expected[i].version);
      EXPECT_EQ(list[i]->processorFamily, expected[i].family);
      EXPECT_STREQ(list[i]->type, expected[i].type);
    }
  };

  ProductReference** used = nullptr;
  int32_t* usedCount = nullptr;
  // Asks with the product on the using side and gets the products on the other side, each with its
  // own version, family and reference type. NOTAPP is absent because its row names the 32Bit APP.
  ASSERT_EQ(communicator_.getDependentProducts("APP", "2.0", Family64Bit, &used, &usedCount),
            VEKDB_OK);
  expectList(used, usedCount,
             {{"DEP", "1.0", Family64Bit, "required"},
              {"LIB", "3.0", Family32Bit, "optional"},
              {"ODD", "1.0", FamilyNotGiven, "odd"}});

  ProductReference** users = nullptr;
  int32_t* userCount = nullptr;
  // The same table read the other way round: DEP is on the depended-on side of two rows, so the
  // answer names APP and TOOL, the products that use it.
  ASSERT_EQ(communicator_.getReferencingProducts("DEP", "1.0", Family64Bit, &users, &userCount),
            VEKDB_OK);
  expectList(users, userCount,
             {{"APP", "2.0", Family64Bit, "required"}, {"TOOL", "5.0", Family32Bit, "shared"}});

  // A second call hands out new blocks; the first list stays readable beside it.
  ProductReference** again = nullptr;
  int32_t* againCount = nullptr;
  ASSERT_EQ(communicator_.getReferencingProducts("DEP", "1.0", Family64Bit, &again, &againCount),
            VEKDB_OK);
  EXPECT_NE(again, users);
  EXPECT_NE(againCount, userCount);
  // The texts inside the two lists must be separate as well, not just the arrays that point to
  // them.
  EXPECT_NE(again[0]->sapCode, users[0]->sapCode);
  // Read through the first list after the second call, to show that the call did not reuse or
  // release it.
  EXPECT_STREQ(users[1]->sapCode, "TOOL");
  EXPECT_EQ(*userCount, 2);
}

TEST_F(ProductQueriesTest, FailedSelectsGiveTheEngineCodeAndReportWithTheFamilyText) {
  addMeta(path_, "ABC", "1.0", "64Bit", "Name", "Alpha");
  addPackage(path_, "ABC", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "ABC", "1.0", "64Bit");
  open();
  LogRecorder sink;
  // Attached after the opening, so what the opening logs is not among the messages checked below.
  communicator_.setLogSink(&sink);
  // Another writer takes the tables away under the open session.
  execSql(path_,
          "DROP TABLE product_installation_meta_info; DROP TABLE package_installation_info;"
          "DROP TABLE product_reference_info");

  // Taken by value because the product is changed for one query. Asking for DEP there gives that
  // message a product of its own, so it cannot be mistaken for the one of the dependents query.
  for (QueryCase c : everyQuery("ABC", VEKDB_FAILED)) {
    if (c.query == Query::kReferencing) c.sapCode = "DEP";
    expectOutputsKept(communicator_, c);
  }

  const std::string failed = "Error Code: " + std::to_string(VEKDB_FAILED);
  // Whole texts, quotes and code included, so rewording a message means changing it here too. The
  // package query's text is the one that names the family, as "64Bit" and not as its number.
  const std::vector<std::string> expected = {
      "Error in getting product install status for sapCode='ABC' and version='1.0'. " + failed,
      "Error in getting installed product list for sapCode='ABC' and version='1.0 and "
      "processor family='64Bit''. " +
          failed,
      "Error in getting product dependent product list for product='ABC' and version='1.0'. " +
          failed,
      "Error in getting product reference product list for product='DEP' and version='1.0'. " +
          failed,
  };
  for (const std::string& message : expected) {
    // The dump in the failure text shows what was logged instead, which makes a small difference
    // in wording easy to find.
    EXPECT_TRUE(sink.hasExactly("narrow", message)) << message << "\n" << sink.dump();
  }
  // Holds for each message the sink received, not just for the four expected ones.
  for (const LoggedMessage& m : sink.messages) EXPECT_TRUE(m.emptyCategory()) << m.text;
}

TEST_F(ProductQueriesTest, DeleteProductRecordsTakesTheProductItsMetaAndHeldReferencesOnly) {
  // The neighbours of the deleted product differ from it in one part each, the version or the
  // family, so a delete that left out either condition would take one of them too.
  addProduct(path_, "APP", "1.0", "64Bit");
  addProduct(path_, "APP", "2.0", "64Bit");
  addProduct(path_, "APP", "1.0", "32Bit");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addMeta(path_, "APP", "1.0", "32Bit", "Name", "App 32");
  // This row belongs to the deleted product, yet the call must leave it: package rows go through
  // deletePackageRecords.
  addPackage(path_, "APP", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");   // held
  addReference(path_, "APP", "1.0", "64Bit", "USER", "1.0", "64Bit");  // APP is used
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "32Bit");   // other family holds
  open();

  EXPECT_EQ(communicator_.deleteProductRecords("APP", "1.0", Family64Bit), VEKDB_OK);
  // Read from the file through a helper rather than through the communicator, so the check does
  // not rest on the code under test.
  EXPECT_EQ(sortedRows(path_, "product_installation_info"),
            (Rows{{"APP", "1.0", "32Bit", "1"}, {"APP", "2.0", "64Bit", "1"}}));
  EXPECT_EQ(sortedRows(path_, "product_installation_meta_info"),
            (Rows{{"APP", "1.0", "32Bit", "Name", "App 32"}}));
  EXPECT_EQ(sortedRows(path_, "package_installation_info"),
            (Rows{{"APP", "1.0", "64Bit", "core", "1"}}));
  // Of the three references just the one held by APP 1.0 64Bit goes. The row in which APP itself
  // is used by USER stays, and so does the one held by the 32Bit APP.
  EXPECT_EQ(sortedRows(path_, "product_reference_info"),
            (Rows{{"APP", "1.0", "64Bit", "USER", "1.0", "64Bit", "dependency"},
                  {"DEP", "1.0", "64Bit", "APP", "1.0", "32Bit", "dependency"}}));

  const auto before = snapshot(path_);
  // Deleting a product that has no rows is a success that changes nothing. The two texts with
  // quotes would match more rows if they were spliced into the SQL, so the unchanged snapshot
  // shows that they are treated as data.
  EXPECT_EQ(communicator_.deleteProductRecords("MISSING", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(communicator_.deleteProductRecords("x' OR '1'='1", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(communicator_.deleteProductRecords("APP", "2.0' OR ''='", Family64Bit), VEKDB_OK);
  EXPECT_EQ(snapshot(path_), before);
}

TEST_F(ProductQueriesTest, DeletePackageRecordsTakesOnePackageFromItsThreeTables) {
  // Each name gets one row in each of the three tables. The three rows added after the loop are
  // package rows alone and differ from "core" 1 in version, family or product.
  for (const char* name : {"core", ""}) {
    addPackage(path_, "APP", "1.0", "64Bit", name, "1");
    addPackageMeta(path_, "APP", "1.0", "64Bit", name, "1", "Size", "10");
    addPackageReference(path_, name, "1", "APP", "1.0", "64Bit");
  }
  addPackage(path_, "APP", "1.0", "64Bit", "core", "2");
  addPackage(path_, "APP", "1.0", "32Bit", "core", "1");
  addPackage(path_, "OTHER", "1.0", "64Bit", "core", "1");
  open();

  // An empty name is a condition like any other: only the row with the empty name goes.
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "", "1"), VEKDB_OK);
  // All four "core" rows remain. Had the empty name meant "no condition on the name", the row of
  // APP 1.0 64Bit with "core" 1 would be gone as well.
  EXPECT_EQ(sortedRows(path_, "package_installation_info"),
            (Rows{{"APP", "1.0", "32Bit", "core", "1"},
                  {"APP", "1.0", "64Bit", "core", "1"},
                  {"APP", "1.0", "64Bit", "core", "2"},
                  {"OTHER", "1.0", "64Bit", "core", "1"}}));
  // One row is left of the two the loop made, namely that of "core".
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM package_installation_meta_info"), "1");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM Package_reference_info"), "1");

  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "core", "1"), VEKDB_OK);
  EXPECT_EQ(sortedRows(path_, "package_installation_info"),
            (Rows{{"APP", "1.0", "32Bit", "core", "1"},
                  {"APP", "1.0", "64Bit", "core", "2"},
                  {"OTHER", "1.0", "64Bit", "core", "1"}}));
  // Now both tables are empty, since the neighbouring packages never had rows in them.
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM package_installation_meta_info"), "0");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM Package_reference_info"), "0");
}

TEST_F(ProductQueriesTest, DeleteProductReferenceTakesExactlyOneRow) {
  // The first row is the target. Each of the others differs from it in one part: the family of the
  // using product, the family of the one depended on, or the code of the latter.
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "32Bit");
  addReference(path_, "DEP", "1.0", "32Bit", "APP", "1.0", "64Bit");
  addReference(path_, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
  open();

  // The referencing product comes first.
  EXPECT_EQ(
      communicator_.deleteProductReference("APP", "1.0", Family64Bit, "DEP", "1.0", Family64Bit),
      VEKDB_OK);
  EXPECT_EQ(sortedRows(path_, "product_reference_info"),
            (Rows{{"DEP", "1.0", "32Bit", "APP", "1.0", "64Bit", "dependency"},
                  {"DEP", "1.0", "64Bit", "APP", "1.0", "32Bit", "dependency"},
                  {"LIB", "1.0", "64Bit", "APP", "1.0", "64Bit", "dependency"}}));
  // Swapping the two roles names a row that does not exist.
  EXPECT_EQ(
      communicator_.deleteProductReference("LIB", "1.0", Family64Bit, "APP", "1.0", Family64Bit),
      VEKDB_OK);
  // A delete that matches no row still gives VEKDB_OK, so the count is what shows that the three
  // rows are untouched.
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_reference_info"), "3");
}

TEST_F(ProductQueriesTest, DeletesRefuseMissingTextsAndUnnamedFamiliesBeforeTouchingTheFile) {
  addProduct(path_, "APP", "1.0", "64Bit");
  addPackage(path_, "APP", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  open();
  // Taken after the opening, so that a change made by opening the file for writing would not be
  // blamed on the deletes.
  const uint64_t before = fileHash(path_);

  struct Product {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
  };
  // Each row has a single bad part, so each check has to refuse by itself. The products, packages
  // and references they are tried on exist in the file.
  const Product refused[] = {{nullptr, "1.0", Family64Bit},
                             {"APP", nullptr, Family64Bit},
                             {"APP", "1.0", FamilyNotGiven},
                             {"APP", "1.0", -1}};
  for (const Product& p : refused) {
    // The pointer difference is the index of the row, which names the case even where the code is
    // null.
    SCOPED_TRACE(&p - refused);
    EXPECT_EQ(communicator_.deleteProductRecords(p.sapCode, p.version, p.family),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(communicator_.deletePackageRecords(p.sapCode, p.version, p.family, "core", "1"),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(communicator_.deleteProductReference(p.sapCode, p.version, p.family, "DEP", "1.0",
                                                   Family64Bit),
              VEKDB_INVALID_ARGUMENT);
    // The same bad product in the other role, beside a valid first one: both sides of a reference
    // must be checked.
    EXPECT_EQ(communicator_.deleteProductReference("APP", "1.0", Family64Bit, p.sapCode, p.version,
                                                   p.family),
              VEKDB_INVALID_ARGUMENT);
  }
  // A null package name is refused, whereas an empty one is a condition that can match a row.
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, nullptr, "1"),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "core", nullptr),
            VEKDB_INVALID_ARGUMENT);
  // The hash covers the file's bytes, so it would also show a write that leaves the rows equal.
  EXPECT_EQ(fileHash(path_), before);
}

TEST_F(ProductQueriesTest, ReadOnlySessionDeletesAreDeniedAndDeleteNothing) {
  addProduct(path_, "APP", "1.0", "64Bit");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addPackage(path_, "APP", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  // Taken before the opening here, since a read-only session must not change the file by opening
  // it either.
  const uint64_t before = fileHash(path_);
  open(false);

  // The rows to delete exist and the arguments are valid, so the access mode is the sole reason
  // for the refusal.
  EXPECT_EQ(communicator_.deleteProductRecords("APP", "1.0", Family64Bit), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "core", "1"),
            VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(
      communicator_.deleteProductReference("APP", "1.0", Family64Bit, "DEP", "1.0", Family64Bit),
      VEKDB_PERMISSION_DENIED);
  // Reads still work.
  std::string value;
  EXPECT_EQ(communicator_.getProductMetaInfo("APP", "1.0", Family64Bit, "Name", value), VEKDB_OK);
  EXPECT_EQ(value, "App");
  // Closed before hashing, so that a write made on closing would be seen too. The peer reaches the
  // connection that the communicator keeps to itself.
  VEKWrapper::ConnectionTestPeer::connection(communicator_).closeDB();
  EXPECT_EQ(fileHash(path_), before);
}

TEST_F(ProductQueriesTest, StatementsWithoutAnOpenConnectionNeverReadAsSuccess) {
  addProduct(path_, "APP", "1.0", "64Bit");
  // Never opened, and opened then closed: either way the statement does not run and the
  // connection's last code is a success.
  VEKDBCommunicator neverOpened;
  open();
  // Closes the connection under the communicator, which is not told, so its next calls meet a
  // connection that was once open.
  VEKWrapper::ConnectionTestPeer::connection(communicator_).closeDB();
  for (VEKDBCommunicator* communicator : {&neverOpened, &communicator_}) {
    // VEKDB_FAILED must come from noticing that the statement did not run. Passing on the
    // connection's last code would report success with no result behind it.
    for (const QueryCase& c : everyQuery("APP", VEKDB_FAILED)) expectOutputsKept(*communicator, c);
    int32_t* count = kUntouchedCount;
    // A further placeholder, compared but never read through, for the one listing that
    // expectOutputsKept does not cover.
    TopLevelProduct** products = reinterpret_cast<TopLevelProduct**>(0x4);
    EXPECT_EQ(communicator->getAllTopLevelProducts(&products, &count), VEKDB_FAILED);
    EXPECT_EQ(products, reinterpret_cast<TopLevelProduct**>(0x4));
    EXPECT_EQ(count, kUntouchedCount);
    // For a delete this matters most: a product without rows also gives VEKDB_OK, so a false
    // success could not be told from a real one.
    EXPECT_EQ(communicator->deleteProductRecords("APP", "1.0", Family64Bit), VEKDB_FAILED);
    EXPECT_EQ(communicator->deletePackageRecords("APP", "1.0", Family64Bit, "core", "1"),
              VEKDB_FAILED);
    EXPECT_EQ(
        communicator->deleteProductReference("APP", "1.0", Family64Bit, "DEP", "1.0", Family64Bit),
        VEKDB_FAILED);
  }
  // The product row is still there after the failed deletes of both communicators.
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_installation_info"), "1");
}

}  // namespace
}  // namespace vekdb_test
