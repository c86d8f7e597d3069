// Removing a top-level product with everything that only it uses, on real database files.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/Tables.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ProductPackages;
using VEKWrapper::ProductReference;
using VEKWrapper::VEKDBCommunicator;

// Fixture rows, one per text, fields split at '|':
//   P|sap|version|family[|status]            installed product
//   M|sap|version|family|key|value           product meta-information
//   K|sap|version|family|package|pkgVersion  installed package
//   KM|sap|version|family|package|pkgVersion|key|value
//   KR|package|pkgVersion|sap|version|family package reference
//   R|usedSap|usedVersion|usedFamily|userSap|userVersion|userFamily
//   U|sap|version|family|action|time         user action
using RowTexts = std::vector<const char*>;

// Breaks one fixture row at its '|' marks. A field can hold quotes, spaces or semicolons but not
// '|' itself, as there is no escape for it. An empty row gives no fields, and addRows then throws
// at f.at(0).
std::vector<std::string> splitFields(const std::string& row) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(row);
  while (std::getline(in, field, '|')) fields.push_back(field);
  // getline gives nothing for an empty last field, so it is put back here.
  // "M|DEP|1.0|64Bit|LatestInstalledVersion|" yields five fields from the loop and gets its sixth,
  // the empty value, from this line; without it f.at(5) would throw.
  if (!row.empty() && row.back() == '|') fields.push_back("");
  return fields;
}

// Stores rows in list order through the helper that fits their first field. Fields are read with
// at(), so a row with too few of them throws std::out_of_range rather than storing a partial
// record.
void addRows(const std::string& path, const RowTexts& rows) {
  for (const char* row : rows) {
    const std::vector<std::string> f = splitFields(row);
    const std::string& kind = f.at(0);
    if (kind == "P") {
      // Status is the one optional field. "P|APP|1.0|64Bit" splits into four fields and is stored
      // with status "1"; a fifth field would replace it.
      addProduct(path, f.at(1), f.at(2), f.at(3), f.size() > 4 ? f[4] : "1");
    } else if (kind == "M") {
      addMeta(path, f.at(1), f.at(2), f.at(3), f.at(4), f.at(5));
    } else if (kind == "K") {
      addPackage(path, f.at(1), f.at(2), f.at(3), f.at(4), f.at(5));
    } else if (kind == "KM") {
      addPackageMeta(path, f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6), f.at(7));
    } else if (kind == "KR") {
      addPackageReference(path, f.at(1), f.at(2), f.at(3), f.at(4), f.at(5));
    } else if (kind == "R") {
      // The used product comes first and its user second: "R|DEP|1.0|64Bit|APP|1.0|64Bit" says
      // that APP needs DEP. Swapping them turns the dependency round.
      addReference(path, f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6));
    } else if (kind == "U") {
      addUserAction(path, f.at(1), f.at(2), f.at(3), f.at(4), f.at(5));
    } else {
      // A non-fatal failure: the misspelt row is reported and left out, the rows after it are
      // still stored, and the test counts as failed.
      ADD_FAILURE() << "unknown fixture row " << row;
    }
  }
}

// One removal: the rows to start from, the arguments of the call, the code it must return and the
// rows it must leave. A new scenario has to list survivors in full, user actions included, since
// the removal keeps those even for products that go.
struct Scenario {
  const char* name;
  RowTexts before;
  // Code and version are plain pointers rather than strings so that a scenario can pass null and
  // expect the call to be refused.
  const char* sapCode;
  const char* version;
  ProcessorFamily family;
  int32_t result;
  RowTexts after;  // exactly the rows that remain
};

// Products of every kind of relation at once; reused where a scenario must change nothing.
const RowTexts kMixedFixture = {
    "P|APP|1.0|64Bit",
    "M|APP|1.0|64Bit|Name|App",
    "K|APP|1.0|64Bit|app-core|1",
    "KM|APP|1.0|64Bit|app-core|1|Size|10",
    "KR|app-core|1|APP|1.0|64Bit",
    "U|APP|1.0|64Bit|install|t1",
    "P|DEP|1.0|64Bit",
    "K|DEP|1.0|64Bit|dep-core|1",
    "R|DEP|1.0|64Bit|APP|1.0|64Bit",
    "P|TOOL|2.0|32Bit",
    "R|DEP|1.0|64Bit|TOOL|2.0|32Bit",
    "P|LONE|1.0|64Bit",
};

// The order in which siblings are visited decides some results. With D before E, removing D also
// drops its reference to E, so APP is then E's sole user and E goes too. With C before D, C is
// still used by D when it is looked at, so it stays, and nothing returns to it after D has gone.
// The entries copy kMixedFixture during static initialization, so that list must be defined above
// this array.
const Scenario kScenarios[] = {
    {"SoleDependencyGoesWithItsPackagesMetaAndHeldReferences",
     {
         "P|APP|1.0|64Bit",
         "M|APP|1.0|64Bit|Name|App",
         "K|APP|1.0|64Bit|app-core|1",
         "KM|APP|1.0|64Bit|app-core|1|Size|10",
         "KR|app-core|1|APP|1.0|64Bit",
         "U|APP|1.0|64Bit|install|t1",
         "P|DEP|1.0|64Bit",
         "M|DEP|1.0|64Bit|Name|Dep",
         "K|DEP|1.0|64Bit|dep-core|1",
         "K|DEP|1.0|64Bit|dep-extra|2",
         "KM|DEP|1.0|64Bit|dep-core|1|Size|20",
         "KR|dep-core|1|DEP|1.0|64Bit",
         "U|DEP|1.0|64Bit|install|t2",
         "R|DEP|1.0|64Bit|APP|1.0|64Bit",
         // DEP uses LIB, which OTHER uses too: LIB stays, DEP's reference to it goes.
         "P|LIB|1.0|64Bit",
         "P|OTHER|1.0|64Bit",
         "R|LIB|1.0|64Bit|DEP|1.0|64Bit",
         "R|LIB|1.0|64Bit|OTHER|1.0|64Bit",
         // The other family of DEP is another product.
         "P|DEP|1.0|32Bit",
         "K|DEP|1.0|32Bit|dep-core|1",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "U|APP|1.0|64Bit|install|t1",
         "U|DEP|1.0|64Bit|install|t2",
         "P|LIB|1.0|64Bit",
         "P|OTHER|1.0|64Bit",
         "R|LIB|1.0|64Bit|OTHER|1.0|64Bit",
         "P|DEP|1.0|32Bit",
         "K|DEP|1.0|32Bit|dep-core|1",
     }},
    {"SharedDependencyStaysAndLosesOnlyTheRemovedProductsReference",
     kMixedFixture,
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "U|APP|1.0|64Bit|install|t1",
         "P|DEP|1.0|64Bit",
         "K|DEP|1.0|64Bit|dep-core|1",
         "P|TOOL|2.0|32Bit",
         "R|DEP|1.0|64Bit|TOOL|2.0|32Bit",
         "P|LONE|1.0|64Bit",
     }},
    {"LatestInstalledVersionOfADependencyIsTheOneRemoved",
     {
         "P|APP|1.0|64Bit",
         "R|DEP|1.0|64Bit|APP|1.0|64Bit",
         "P|DEP|1.0|64Bit",
         "M|DEP|1.0|64Bit|LatestInstalledVersion|2.0",
         "K|DEP|1.0|64Bit|dep-core|1",
         "P|DEP|2.0|64Bit",
         "M|DEP|2.0|64Bit|Name|Dep 2",
         "K|DEP|2.0|64Bit|dep-core|2",
         "R|LIB|1.0|64Bit|DEP|2.0|64Bit",
         "P|LIB|1.0|64Bit",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|DEP|1.0|64Bit",
         "M|DEP|1.0|64Bit|LatestInstalledVersion|2.0",
         "K|DEP|1.0|64Bit|dep-core|1",
     }},
    {"LatestInstalledVersionStillUsedByAnotherProductStays",
     {
         "P|APP|1.0|64Bit",
         "R|DEP|1.0|64Bit|APP|1.0|64Bit",
         "P|DEP|1.0|64Bit",
         "M|DEP|1.0|64Bit|LatestInstalledVersion|2.0",
         "P|DEP|2.0|64Bit",
         "K|DEP|2.0|64Bit|dep-core|2",
         "P|TOOL|1.0|64Bit",
         "R|DEP|2.0|64Bit|TOOL|1.0|64Bit",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|DEP|1.0|64Bit",
         "M|DEP|1.0|64Bit|LatestInstalledVersion|2.0",
         "P|DEP|2.0|64Bit",
         "K|DEP|2.0|64Bit|dep-core|2",
         "P|TOOL|1.0|64Bit",
         "R|DEP|2.0|64Bit|TOOL|1.0|64Bit",
     }},
    {"EmptyLatestInstalledVersionFallsBackToTheReferencedVersion",
     {
         "P|APP|1.0|64Bit",
         "R|DEP|1.0|64Bit|APP|1.0|64Bit",
         "P|DEP|1.0|64Bit",
         "M|DEP|1.0|64Bit|LatestInstalledVersion|",
         "K|DEP|1.0|64Bit|dep-core|1",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {}},
    {"DependencyAlsoUsedByAnEarlierSiblingGoesAfterIt",
     {
         "P|APP|1.0|64Bit",
         "P|D|1.0|64Bit",
         "P|E|1.0|64Bit",
         "K|E|1.0|64Bit|e-core|1",
         "R|D|1.0|64Bit|APP|1.0|64Bit",
         "R|E|1.0|64Bit|APP|1.0|64Bit",
         "R|E|1.0|64Bit|D|1.0|64Bit",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {}},
    {"DependencyAlsoUsedByALaterSiblingStaysUnreferenced",
     {
         "P|APP|1.0|64Bit",
         "P|C|1.0|64Bit",
         "P|D|1.0|64Bit",
         "K|C|1.0|64Bit|c-core|1",
         "R|C|1.0|64Bit|APP|1.0|64Bit",
         "R|D|1.0|64Bit|APP|1.0|64Bit",
         "R|C|1.0|64Bit|D|1.0|64Bit",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|C|1.0|64Bit",
         "K|C|1.0|64Bit|c-core|1",
     }},
    {"BaseVersionLosesItsRowsMetaAndHeldReferencesButKeepsItsPackages",
     {
         "P|APP|2.0|64Bit",
         "M|APP|2.0|64Bit|BaseVersion|1.0",
         "K|APP|2.0|64Bit|core|2",
         "P|APP|1.0|64Bit",
         "M|APP|1.0|64Bit|Name|App 1",
         "K|APP|1.0|64Bit|core|1",
         "KM|APP|1.0|64Bit|core|1|Size|5",
         "R|LIB|1.0|64Bit|APP|1.0|64Bit",
         "P|LIB|1.0|64Bit",
         "R|APP|1.0|64Bit|OLD|1.0|64Bit",
         "U|APP|1.0|64Bit|install|t0",
     },
     "APP",
     "2.0",
     Family64Bit,
     VEKDB_OK,
     {
         "K|APP|1.0|64Bit|core|1",
         "KM|APP|1.0|64Bit|core|1|Size|5",
         "P|LIB|1.0|64Bit",
         "R|APP|1.0|64Bit|OLD|1.0|64Bit",
         "U|APP|1.0|64Bit|install|t0",
     }},
    {"ReferencedProductIsRemovedAndTheRowsNamingItStay",
     {
         "P|APP|1.0|64Bit",
         "M|APP|1.0|64Bit|Name|App",
         "P|SUITE|1.0|64Bit",
         "R|APP|1.0|64Bit|SUITE|1.0|64Bit",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|SUITE|1.0|64Bit",
         "R|APP|1.0|64Bit|SUITE|1.0|64Bit",
     }},
    {"PairUsingEachOtherGoesWhole",
     {
         "P|P|1.0|64Bit",
         "K|P|1.0|64Bit|p-core|1",
         "P|Q|1.0|64Bit",
         "M|Q|1.0|64Bit|Name|Q",
         "K|Q|1.0|64Bit|q-core|1",
         "R|Q|1.0|64Bit|P|1.0|64Bit",
         "R|P|1.0|64Bit|Q|1.0|64Bit",
         "P|X|1.0|64Bit",
     },
     "P",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {"P|X|1.0|64Bit"}},
    {"ProductUsingItselfIsRemoved",
     {
         "P|P|1.0|32Bit",
         "K|P|1.0|32Bit|p-core|1",
         "R|P|1.0|32Bit|P|1.0|32Bit",
     },
     "P",
     "1.0",
     Family32Bit,
     VEKDB_OK,
     {}},
    {"CycleOfThreeGoesWhole",
     {
         "P|P|1.0|64Bit",
         "P|Q|1.0|64Bit",
         "P|S|1.0|64Bit",
         "K|S|1.0|64Bit|s-core|1",
         "R|Q|1.0|64Bit|P|1.0|64Bit",
         "R|S|1.0|64Bit|Q|1.0|64Bit",
         "R|P|1.0|64Bit|S|1.0|64Bit",
     },
     "P",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {}},
    {"PartnerInACycleThatAnotherProductUsesStays",
     {
         "P|P|1.0|64Bit",
         "P|Q|1.0|64Bit",
         "P|R|1.0|64Bit",
         "R|Q|1.0|64Bit|P|1.0|64Bit",
         "R|P|1.0|64Bit|Q|1.0|64Bit",
         "R|Q|1.0|64Bit|R|1.0|64Bit",
     },
     "P",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|Q|1.0|64Bit",
         "P|R|1.0|64Bit",
         "R|Q|1.0|64Bit|R|1.0|64Bit",
         "R|P|1.0|64Bit|Q|1.0|64Bit",
     }},
    {"DependencyNamedWithAnUnknownFamilyTextStays",
     {
         "P|APP|1.0|64Bit",
         "P|DEP|1.0|64bit",
         "R|DEP|1.0|64bit|APP|1.0|64Bit",
     },
     "APP",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {"P|DEP|1.0|64bit"}},
    {"ProductThatIsNotInstalledChangesNothing", kMixedFixture, "MISSING", "1.0", Family64Bit,
     VEKDB_OK, kMixedFixture},
    {"OtherFamilyOfAnInstalledProductChangesNothing", kMixedFixture, "APP", "1.0", Family32Bit,
     VEKDB_OK, kMixedFixture},
    {"FamilyTwoIsRefused", kMixedFixture, "APP", "1.0", FamilyNotGiven, VEKDB_INVALID_ARGUMENT,
     kMixedFixture},
    {"NegativeFamilyIsRefused", kMixedFixture, "APP", "1.0", -1, VEKDB_INVALID_ARGUMENT,
     kMixedFixture},
    {"NullCodeIsRefused", kMixedFixture, nullptr, "1.0", Family64Bit, VEKDB_INVALID_ARGUMENT,
     kMixedFixture},
    {"NullVersionIsRefused", kMixedFixture, "APP", nullptr, Family64Bit, VEKDB_INVALID_ARGUMENT,
     kMixedFixture},
    {"CodeCraftedAsAConditionMatchesNothing", kMixedFixture, "x' OR '1'='1", "1.0", Family64Bit,
     VEKDB_OK, kMixedFixture},
    {"VersionCraftedAsAConditionMatchesNothing", kMixedFixture, "APP", "1.0' OR '1'='1",
     Family64Bit, VEKDB_OK, kMixedFixture},
    {"CodeHoldingAStatementMatchesNothing", kMixedFixture,
     "APP'; DROP TABLE product_installation_info; --", "1.0", Family64Bit, VEKDB_OK, kMixedFixture},
    {"StoredCodeHoldingQuotesIsRemovedExactly",
     {
         "P|it's'; DROP TABLE product_installation_info; --|1.0|64Bit",
         "K|it's'; DROP TABLE product_installation_info; --|1.0|64Bit|core|1",
         "P|it's|1.0|64Bit",
         "K|it's|1.0|64Bit|core|1",
     },
     "it's'; DROP TABLE product_installation_info; --",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|it's|1.0|64Bit",
         "K|it's|1.0|64Bit|core|1",
     }},
    {"UnicodeCodesMatchByteForByte",
     {
         "P|\xF0\x9F\x98\x80-app|1.0|64Bit",  // outside the BMP
         "K|\xF0\x9F\x98\x80-app|1.0|64Bit|\xE3\x83\x91\xE3\x83\x83\xE3\x82\xAF|1",  // パック
         "R|caf\xC3\xA9|1.0|64Bit|\xF0\x9F\x98\x80-app|1.0|64Bit",  // café, composed
         "P|caf\xC3\xA9|1.0|64Bit",
         "P|cafe\xCC\x81|1.0|64Bit",  // café, decomposed: another product
         "P|\xF0\x9D\x94\x98\xF0\x9D\x94\xAB|1.0|64Bit",
     },
     "\xF0\x9F\x98\x80-app",
     "1.0",
     Family64Bit,
     VEKDB_OK,
     {
         "P|cafe\xCC\x81|1.0|64Bit",
         "P|\xF0\x9D\x94\x98\xF0\x9D\x94\xAB|1.0|64Bit",
     }},
};

// CommonFilesTest supplies the test fixture and its folder, so the parameter is mixed in with
// WithParamInterface instead of deriving from TestWithParam. GoogleTest builds a new object for
// each scenario, and no rows carry over from one to the next.
class ProductRemovalTest : public CommonFilesTest,
                           public ::testing::WithParamInterface<Scenario> {};

// The expected rows go into a second database through the same helpers, and the two files are then
// compared. A row wrongly removed and a row wrongly kept both show up as a difference.
TEST_P(ProductRemovalTest, RemovesExactlyWhatOnlyTheProductUses) {
  const Scenario& scenario = GetParam();
  // initDatabase is given no path below, so the file under test has to be in the place that
  // prepareDatabaseFolder sets up and returns.
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addRows(path, scenario.before);
  const std::string expectedPath = folder_.file("expected.db");
  createCurrentDatabase(expectedPath);
  addRows(expectedPath, scenario.after);

  {
    // The inner block ends the session before the tables are compared, so the snapshot is taken
    // from a file this communicator no longer holds open.
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabase(1), VEKDB_OK);
    // EXPECT rather than ASSERT, so a wrong return code does not hide what happened to the rows.
    EXPECT_EQ(
        communicator.deleteTopLevelProduct(scenario.sapCode, scenario.version, scenario.family),
        scenario.result);
  }
  EXPECT_EQ(snapshot(path), snapshot(expectedPath));
  // Both files got their vek_meta from createCurrentDatabase, so equal rows mean that the removal
  // left this table as it was.
  EXPECT_EQ(sortedRows(path, "vek_meta"), sortedRows(expectedPath, "vek_meta"));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ProductRemovalTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           // The scenario name becomes part of the test name, so GoogleTest needs
                           // it to be unique in the array and made of letters, digits and
                           // underscores.
                           return std::string(info.param.name);
                         });

// The rows of the dependency-ordering scenarios, the base version, a cycle and a shared
// dependency together, for the tests that follow every statement.
const RowTexts kTangledFixture = {
    "P|APP|2.0|64Bit",
    "M|APP|2.0|64Bit|BaseVersion|1.0",
    "K|APP|2.0|64Bit|core|2",
    "K|APP|2.0|64Bit|extra|2",
    "P|APP|1.0|64Bit",
    "K|APP|1.0|64Bit|core|1",
    "P|C|1.0|64Bit",
    "P|D|1.0|64Bit",
    "P|E|1.0|64Bit",
    "M|D|1.0|64Bit|LatestInstalledVersion|1.5",
    "P|D|1.5|64Bit",
    "K|D|1.5|64Bit|d-core|1",
    "R|C|1.0|64Bit|APP|2.0|64Bit",
    "R|D|1.0|64Bit|APP|2.0|64Bit",
    "R|E|1.0|64Bit|APP|2.0|64Bit",
    "R|C|1.0|64Bit|D|1.5|64Bit",
    "R|E|1.0|64Bit|D|1.5|64Bit",
    "R|APP|2.0|64Bit|E|1.0|64Bit",
    "R|SHARED|1.0|32Bit|E|1.0|64Bit",
    "R|SHARED|1.0|32Bit|OTHER|1.0|32Bit",
    "P|SHARED|1.0|32Bit",
    "P|OTHER|1.0|32Bit",
    "U|APP|2.0|64Bit|install|t1",
};

using Key = std::tuple<std::string, std::string, ProcessorFamily>;

// Tells whether the list holds a user other than the given product; code, version and family must
// all match for an entry to be the same product. For users APP 1.0 64Bit and TOOL 2.0 32Bit, asked
// about APP, the second entry gives true. An empty list gives false, and so does a product listed
// as its own sole user.
bool usedByAnother(ProductReference** users, int32_t count, const std::string& sapCode,
                   const std::string& version, ProcessorFamily family) {
  for (int32_t k = 0; k < count; ++k) {
    // The std::string on the right makes these comparisons of text, not of pointers, which matters
    // because the listed codes live in other memory than the arguments.
    if (users[k]->sapCode != sapCode || users[k]->productVersion != version ||
        users[k]->processorFamily != family) {
      return true;
    }
  }
  return false;
}

// The removal written as the plain recursive descent, with the same rule for cycles: a product
// whose removal is in progress is not entered again.
void removeRecursively(VEKDBCommunicator& c, const std::string& sapCode, const std::string& version,
                       ProcessorFamily family, std::set<Key>& busy) {
  // Marked before its dependencies are visited, so that a cycle leading back here finds the key
  // and stops instead of recursing without end.
  busy.insert({sapCode, version, family});
  ProductReference** used = nullptr;
  int32_t* usedCount = nullptr;
  // If the dependencies cannot be listed, the descent is skipped, but the product's packages and
  // own records are still deleted below.
  if (c.getDependentProducts(sapCode.c_str(), version.c_str(), family, &used, &usedCount) ==
      VEKDB_OK) {
    for (int32_t i = 0; i < *usedCount; ++i) {
      // This entry is read again after the recursion has fetched further lists through the same
      // communicator, so an earlier list has to stay readable while later ones are issued.
      const ProductReference& d = *used[i];
      ProductReference** users = nullptr;
      int32_t* userCount = nullptr;
      // The users are looked up anew for each dependency, after the earlier siblings have been
      // dealt with, so references dropped by those removals no longer count. The OK test comes
      // first because the count may be read only after a successful call.
      if (c.getReferencingProducts(d.sapCode, d.productVersion, d.processorFamily, &users,
                                   &userCount) != VEKDB_OK ||
          usedByAnother(users, *userCount, sapCode, version, family)) {
        // A dependency that stays is skipped together with the deletion of its single reference
        // below. That row goes later, when deleteProductRecords clears the references held by the
        // user.
        continue;
      }
      std::string latest;
      (void)c.getProductMetaInfo(d.sapCode, d.productVersion, d.processorFamily,
                                 "LatestInstalledVersion", latest);
      // With no newer version recorded, the referenced version is the one to remove. An empty
      // stored value is treated like a missing one.
      if (latest.empty()) latest = d.productVersion;
      // Another version has users of its own, so it needs its own check; for the referenced
      // version the check above already answered.
      if (latest != d.productVersion) {
        ProductReference** latestUsers = nullptr;
        int32_t* latestCount = nullptr;
        // A failed listing here lets the removal go on, the opposite of the first check. The
        // referenced version has at least the user that led here, while the latest version may be
        // named by no reference, as DEP 2.0 is when APP refers to DEP 1.0.
        if (c.getReferencingProducts(d.sapCode, latest.c_str(), d.processorFamily, &latestUsers,
                                     &latestCount) == VEKDB_OK &&
            usedByAnother(latestUsers, *latestCount, sapCode, version, family)) {
          // Both versions stay in this case: with TOOL using DEP 2.0, removing APP touches neither
          // DEP 1.0 nor DEP 2.0.
          continue;
        }
      }
      // The key holds the version that would be removed, not the referenced one. When P and Q use
      // each other, Q finds P busy, skips the call and still deletes its reference to P; Q is then
      // removed, and P after it.
      if (busy.count({d.sapCode, latest, d.processorFamily}) == 0) {
        // The dependency goes completely before the reference to it and before this product's own
        // rows. Moving the call would change the statement order that the test below compares.
        removeRecursively(c, d.sapCode, latest, d.processorFamily, busy);
      }
      (void)c.deleteProductReference(sapCode.c_str(), version.c_str(), family, d.sapCode,
                                     d.productVersion, d.processorFamily);
    }
  }
  ProductPackages* packages = nullptr;
  if (c.getInstalledPackages(sapCode.c_str(), version.c_str(), family, &packages) == VEKDB_OK) {
    // The count and names come from a list fetched before the first delete, so deleting packages
    // does not shift the loop.
    for (int32_t i = 0; i < packages->packageCount; ++i) {
      (void)c.deletePackageRecords(sapCode.c_str(), version.c_str(), family,
                                   packages->packages[i]->packageName,
                                   packages->packages[i]->packageVersion);
    }
  }
  // Read while the product's meta rows still exist; the last deleteProductRecords call removes
  // them, and the base version could not be found afterwards.
  std::string base;
  (void)c.getProductMetaInfo(sapCode.c_str(), version.c_str(), family, "BaseVersion", base);
  // The base version shares code and family with the product. It loses its product records alone:
  // its packages are not deleted and its dependencies are not visited, so removing APP 2.0 with
  // base 1.0 leaves package core 1 of APP 1.0 in place.
  if (!base.empty()) (void)c.deleteProductRecords(sapCode.c_str(), base.c_str(), family);
  (void)c.deleteProductRecords(sapCode.c_str(), version.c_str(), family);
  // The set holds just the products on the current path of the descent, not those already
  // finished, so it blocks cycles and nothing else.
  busy.erase({sapCode, version, family});
}

// Runs deleteTopLevelProduct and the recursive model on equal files and compares the statements as
// well as the final rows. A change to the removal that alters its queries or their order fails
// here even when the outcome is the same, and then the model has to change with it.
TEST(ProductRemovalOrderTest, RunsTheStatementsOfTheRecursiveDescentInTheSameOrder) {
  TestFolder folder;
  const std::string iterative = folder.file("iterative.db");
  const std::string recursive = folder.file("recursive.db");
  createCurrentDatabase(iterative);
  // Visited in the order C, D, E, the rows play out like this: C is also used by D 1.5 and stays;
  // D 1.0 leads to D 1.5, which is removed and frees E; E finds APP busy and SHARED used by OTHER,
  // then goes itself; last come the packages of APP 2.0, its base 1.0 and APP 2.0. Products C, D
  // 1.0, SHARED and OTHER remain.
  addRows(iterative, kTangledFixture);
  // Copied before a session opens the file, so both runs start from the same bytes and a
  // difference in row order cannot come from the setup.
  std::filesystem::copy_file(iterative, recursive);

  std::vector<std::string> iterativeStatements;
  std::vector<std::string> recursiveStatements;
  {
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(iterative, 1), VEKDB_OK);
    // Started after the database is open, so the statements of opening stay out of the comparison.
    // Declared after the communicator, it is also destroyed before it.
    const StatementTrace trace(communicator);
    EXPECT_EQ(communicator.deleteTopLevelProduct("APP", "2.0", Family64Bit), VEKDB_OK);
    // Copied out here because the trace and its communicator end with this block.
    iterativeStatements = trace.statements();
  }
  {
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(recursive, 1), VEKDB_OK);
    const StatementTrace trace(communicator);
    std::set<Key> busy;
    removeRecursively(communicator, "APP", "2.0", Family64Bit, busy);
    recursiveStatements = trace.statements();
  }
  // Two empty traces would compare equal, so this makes sure that statements were really recorded
  // and that the fixture still leads through a long removal.
  EXPECT_GT(recursiveStatements.size(), 40u);
  EXPECT_EQ(iterativeStatements, recursiveStatements);
  EXPECT_EQ(snapshot(iterative), snapshot(recursive));
}

// On a session opened with 0 the removal reports success although nothing is deleted, so callers
// cannot tell from the code alone that the product is still there.
TEST(ProductRemovalOrderTest, ReadOnlySessionAnswersOkAndLeavesTheFileByteForByte) {
  TestFolder folder;
  const std::string path = folder.file("qzvek.db");
  createCurrentDatabase(path);
  addRows(path, kTangledFixture);
  // The bytes are taken before the session opens and compared after it has closed, so changes made
  // by opening or closing would be noticed too.
  const std::string before = readFile(path);
  {
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(path, 0), VEKDB_OK);
    EXPECT_EQ(communicator.deleteTopLevelProduct("APP", "2.0", Family64Bit), VEKDB_OK);
    EXPECT_EQ(communicator.deleteTopLevelProduct("SHARED", "1.0", Family32Bit), VEKDB_OK);
  }
  // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of two database
  // files.
  EXPECT_TRUE(readFile(path) == before);
}

TEST(ProductRemovalUnicodeTest, CodesOutsideTheBasicPlaneMatchListAndRemoveIntact) {
  TestFolder folder;
  const std::string path = folder.file("qzvek.db");
  createCurrentDatabase(path);
  // Hex escapes fix the UTF-8 bytes whatever encoding the source is read in. An escape takes in as
  // many hex digits as follow it, so text starting with 0-9 or a-f right after one needs a
  // separate literal.
  const std::string app = "\xF0\x9F\x98\x80\xE8\xA3\xBD\xE5\x93\x81";  // 😀製品
  const std::string dep = "\xF0\x9D\x94\x98-\xCE\xA9";                 // 𝔘-Ω
  addProduct(path, app, "1.0", "64Bit", "3");
  addMeta(path, app, "1.0", "64Bit", "Name", "\xE2\x9C\x93 " + app);
  addProduct(path, dep, "\xE2\x85\xA0", "64Bit");  // version Ⅰ
  addReference(path, dep, "\xE2\x85\xA0", "64Bit", app, "1.0", "64Bit");

  VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabaseAt(path, 1), VEKDB_OK);
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(communicator.getAllTopLevelProducts(&products, &count), VEKDB_OK);
  // Two products are installed, but the second is used by the first and so is not top-level; one
  // entry is expected.
  ASSERT_EQ(*count, 1);
  EXPECT_EQ(std::string(products[0]->sapCode), app);
  EXPECT_STREQ(products[0]->status, "3");

  std::string value;
  EXPECT_EQ(
      communicator.getProductMetaInfo(products[0]->sapCode, "1.0", Family64Bit, "Name", value),
      VEKDB_OK);
  EXPECT_EQ(value, "\xE2\x9C\x93 " + app);
  ProductReference** used = nullptr;
  int32_t* usedCount = nullptr;
  ASSERT_EQ(communicator.getDependentProducts(app.c_str(), "1.0", Family64Bit, &used, &usedCount),
            VEKDB_OK);
  EXPECT_EQ(std::string(used[0]->sapCode), dep);
  EXPECT_EQ(std::string(used[0]->productVersion), "\xE2\x85\xA0");

  // The code passed in points into a list that this same session returned, so that list has to
  // stay readable throughout the removal.
  EXPECT_EQ(communicator.deleteTopLevelProduct(products[0]->sapCode, "1.0", Family64Bit), VEKDB_OK);
  // The session is still open while these queries go by the file's path, so the deletes must
  // already be committed. Zero products means that the dependency with the non-ASCII version was
  // matched and removed as well.
  EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM product_installation_info"), "0");
  EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM product_reference_info"), "0");
  EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM product_installation_meta_info"), "0");
}

// A chain C0 -> C1 -> ... in which each product is used only by the one before it.
void createChain(const std::string& path, int length) {
  createCurrentDatabase(path);
  // One transaction for the whole chain. With 4000 products it holds 11999 inserts, which would
  // otherwise be committed one at a time.
  std::string sql = "BEGIN;";
  for (int i = 0; i < length; ++i) {
    const std::string code = quoted("C" + std::to_string(i));
    sql += "INSERT INTO product_installation_info VALUES (" + code + ", '1.0', '64Bit', 1);";
    sql += "INSERT INTO package_installation_info VALUES (" + code + ", '1.0', '64Bit', 'p', '1');";
    // The last product uses nothing, so a chain of n products has n - 1 references; a chain of one
    // has none.
    if (i + 1 < length) {
      // The used product is named first, so product i + 1 is stored as the dependency of product
      // i.
      sql += "INSERT INTO product_reference_info VALUES (" + quoted("C" + std::to_string(i + 1)) +
             ", '1.0', '64Bit', " + code + ", '1.0', '64Bit', 'dependency');";
    }
  }
  execSql(path, sql + "COMMIT;");
}

// Carries the path into the thread and the result back out. It belongs to the test, which must
// keep it alive until the thread is joined; result stays at -1 if the session does not open.
struct ChainRemoval {
  std::string path;
  int32_t result = -1;
};

// Has the signature pthread_create asks for. GoogleTest's ASSERT macros need a function returning
// void, so a failed start shows itself through the untouched result instead.
void* removeChainHead(void* argument) {
  auto& removal = *static_cast<ChainRemoval*>(argument);
  VEKDBCommunicator communicator;
  if (communicator.initDatabaseAt(removal.path, 1) != VEKDB_OK) return nullptr;
  // Each delete is its own write transaction; syncing every one of them would only make the
  // test slow, and durability is not what it checks.
  sqlite3_exec(VEKWrapper::ConnectionTestPeer::engineHandle(communicator),
               "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
  removal.result = communicator.deleteTopLevelProduct("C0", "1.0", Family64Bit);
  return nullptr;
}

// Shows that stack use does not grow with the length of the chain: one mebibyte spread over 4000
// levels leaves about 262 bytes for each, too little for a call like removeRecursively with its
// strings and lists. A shorter chain or a larger stack would weaken the test.
TEST(ProductRemovalDepthTest, LongChainIsRemovedOnAThreadWithAOneMebibyteStack) {
  constexpr int kLength = 4000;
  TestFolder folder;
  ChainRemoval removal;
  removal.path = folder.file("chain.db");
  createChain(removal.path, kLength);

  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // The default stack is often several times larger and could hide a deep recursion, so the size
  // is set explicitly and the call is checked.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1024 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, removeChainHead, &removal), 0);
  // The join makes the thread's write to result visible here and ends its session before the
  // tables are counted.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);

  EXPECT_EQ(removal.result, VEKDB_OK);
  // Removing the head alone must empty all three tables; a descent that stopped partway would
  // leave the tail of the chain behind.
  EXPECT_EQ(queryValue(removal.path, "SELECT COUNT(*) FROM product_installation_info"), "0");
  EXPECT_EQ(queryValue(removal.path, "SELECT COUNT(*) FROM package_installation_info"), "0");
  EXPECT_EQ(queryValue(removal.path, "SELECT COUNT(*) FROM product_reference_info"), "0");
}

}  // namespace
}  // namespace vekdb_test
