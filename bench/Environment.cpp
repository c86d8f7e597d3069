/*
 * Builds the data the benchmarks run on and captures the SQL the library issues for it. For each
 * database a recorder is started, the library is called through a session, and the recorder is
 * emptied after each operation so that the texts can be told apart. The baselines are then run
 * against the same data, and a mismatch with the library throws, so a returned environment has
 * passed these comparisons. Product databases come first, since session statements and some tool
 * databases are taken from them.
 */
#include "Environment.h"

#include <iterator>
#include <stdexcept>
#include <tuple>

#include "Fixtures.h"
#include "StatementRecorder.h"
#include "vekdb.h"

namespace vekdb_bench {

namespace {

using Listing = std::vector<std::tuple<std::string, std::string, int32_t, std::string>>;

void check(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

// Missing or unknown text becomes FamilyNotGiven, so such a row shows up as a difference when
// listings are compared.
int32_t familyFromText(const char* text) {
  const std::string family = text != nullptr ? text : "";
  return family == "32Bit" ? Family32Bit : family == "64Bit" ? Family64Bit : FamilyNotGiven;
}

// SQLite returns a null pointer for a NULL column, and a std::string must not be built from one.
std::string textOrEmpty(const unsigned char* text) {
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Copies each row into strings of its own, because the caller compares the listing after the
// session has ended.
Listing libraryListing(const Session& session) {
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  check(vekDbGetAllTopLevelProducts(session.handle(), &products, &count) == VEKDB_OK,
        "the library's listing failed");
  Listing listing;
  for (int32_t i = 0; i < *count; ++i) {
    listing.emplace_back(products[i]->sapCode, products[i]->productVersion,
                         products[i]->processorFamily, products[i]->status);
  }
  return listing;
}

Listing oneStatementListing(const std::string& databasePath) {
  BareConnection connection(databasePath, false);
  PreparedStatement statement(connection.db(), kTopLevelInOneStatement);
  check(connection.ok() && statement.ok(), "cannot prepare the one-statement listing");
  Listing listing;
  // Columns follow the order of the Listing tuple: code, version, family, status. The loop also
  // ends on an error; the shorter list then fails the caller's comparison.
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    sqlite3_stmt* row = statement.get();
    const auto* family = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
    listing.emplace_back(textOrEmpty(sqlite3_column_text(row, 0)),
                         textOrEmpty(sqlite3_column_text(row, 1)), familyFromText(family),
                         textOrEmpty(sqlite3_column_text(row, 3)));
  }
  return listing;
}

std::string preparedMetaLookup(const std::string& databasePath, const Product& product) {
  BareConnection connection(databasePath, false);
  PreparedStatement statement(connection.db(), kMetaLookupPrepared);
  check(connection.ok() && statement.ok(), "cannot prepare the meta lookup");
  // The order is set by kMetaLookupPrepared: key, family, version, code. SQLITE_STATIC makes no
  // copy, which is fine here because the literals and the product outlive the statement.
  sqlite3_bind_text(statement.get(), 1, "Name", -1, SQLITE_STATIC);
  sqlite3_bind_text(statement.get(), 2, familyText(product.family), -1, SQLITE_STATIC);
  sqlite3_bind_text(statement.get(), 3, product.version.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(statement.get(), 4, product.sapCode.c_str(), -1, SQLITE_STATIC);
  check(sqlite3_step(statement.get()) == SQLITE_ROW, "the prepared meta lookup found nothing");
  return textOrEmpty(sqlite3_column_text(statement.get(), 0));
}

// Works only if the recorder was emptied before the operation; statements left from an earlier one
// would raise the count above one.
std::string takeOne(StatementRecorder& recorder, const char* what) {
  std::vector<std::string> statements = recorder.take();
  check(statements.size() == 1, std::string(what) + " did not run exactly one statement");
  return statements.front();
}

ProductStatements recordProductStatements(const Dataset& data) {
  ProductStatements recorded;
  std::string firstName;
  // Ends up holding the last product's name, as each product after the first overwrites it. At
  // least two products are needed: with one, this stays empty and the comparison below throws.
  std::string lastName;
  Listing listing;
  {
    // Started before the session, so what the open runs is recorded too and has to be discarded
    // before the first lookup.
    StatementRecorder recorder;
    Session session(data.commonFiles, 0);
    check(session.ok(), "cannot open a session on " + data.databasePath);
    (void)recorder.take();
    for (const Product& product : data.products) {
      const char* value = nullptr;
      check(vekDbGetProductMetaInfo(session.handle(), product.sapCode.c_str(),
                                    product.version.c_str(), product.family, MetaInfoKeyName,
                                    &value) == VEKDB_OK,
            "meta lookup failed for " + product.sapCode);
      recorded.metaLookups.push_back(takeOne(recorder, "a meta lookup"));
      (firstName.empty() ? firstName : lastName) = value;
      check(vekDbGetProductInstallDir(session.handle(), product.sapCode.c_str(),
                                      product.version.c_str(), product.family, &value) == VEKDB_OK,
            "install directory lookup failed for " + product.sapCode);
      recorded.installDirLookups.push_back(takeOne(recorder, "an install directory lookup"));
    }
    listing = libraryListing(session);
    // Each lookup has taken its own statement, so what is left belongs to the listing alone.
    recorded.listing = recorder.take();
  }
  // The baselines' own connections are opened only now, so that nothing of theirs is recorded.
  check(firstName == preparedMetaLookup(data.databasePath, data.products.front()) &&
            lastName == preparedMetaLookup(data.databasePath, data.products.back()),
        "the prepared meta lookup reads other values than the library");
  check(listing.size() == data.topLevelCount, "the library lists an unexpected number");
  // 100 products must give 101 statements, the work a step of the bare listing repeats.
  check(recorded.listing.size() == data.products.size() + 1,
        "the listing did not run one statement per product and one more");
  // Compares row by row, so the order has to agree as well as the contents.
  check(listing == oneStatementListing(data.databasePath),
        "the one-statement listing differs from the library's");
  return recorded;
}

// The target's folder must exist, as copy_file does not create it. The target should have no open
// connection when it is replaced.
void copyFresh(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Records the removal of "TREE" on a scratch copy, then replays the texts on a second copy and
// expects the same number of rows in each table. The template itself is never removed from, so it
// can be copied again. The scratch paths in env must be set before the call.
DependencyTree recordRemoval(Environment& env, int dependencyCount) {
  const auto folder = env.root / ("tree-" + std::to_string(dependencyCount));
  DependencyTree tree;
  tree.templatePath = makeProductDatabase(folder, 1000, env.installDir).databasePath;
  addDependencyTree(tree.templatePath, dependencyCount, env.installDir);
  // The dependencies and "TREE" itself: 11 for 10 dependencies, which takes the product table from
  // 1011 rows back to 1000.
  tree.removedProducts = static_cast<std::size_t>(dependencyCount) + 1;
  const std::vector<int64_t> before = tableRowCounts(tree.templatePath);

  copyFresh(tree.templatePath, env.scratchDatabasePath);
  {
    StatementRecorder recorder;
    Session session(env.scratchCommonFiles, 1);
    check(session.ok(), "cannot open a writable session");
    // Taken right after the open, so that the removal recorded next holds none of the opening
    // statements.
    tree.openStatements = recorder.take();
    check(vekDbDeleteTopLevelProduct(session.handle(), "TREE", "1.0", Family64Bit) == VEKDB_OK,
          "the removal failed");
    tree.removal = recorder.take();
  }
  // The session's scope has ended by now, so it no longer has the file open when the rows are
  // counted and the file is replaced.
  const std::vector<int64_t> afterLibrary = tableRowCounts(env.scratchDatabasePath);
  check(afterLibrary[0] == before[0] - static_cast<int64_t>(tree.removedProducts),
        "the removal left products of the tree behind");

  // The replay needs the tree back, because the library has just deleted it from this file.
  copyFresh(tree.templatePath, env.scratchDatabasePath);
  {
    BareConnection connection(env.scratchDatabasePath, true);
    std::string error;
    check(connection.ok() && runStatements(connection.db(), tree.openStatements, error) &&
              runStatements(connection.db(), tree.removal, error),
          "replaying the removal failed: " + error);
  }
  check(tableRowCounts(env.scratchDatabasePath) == afterLibrary,
        "replaying the removal's statements leaves other rows than the library");
  return tree;
}

}  // namespace

// Everything but Family32Bit maps to "64Bit", including FamilyNotGiven, so this reverses
// familyFromText only for the two real families.
const char* familyText(int32_t family) { return family == Family32Bit ? "32Bit" : "64Bit"; }

EnvironmentPlan benchmarkPlan() {
  EnvironmentPlan plan;
  plan.productCounts.assign(std::begin(kProductCounts), std::end(kProductCounts));
  return plan;
}

Environment prepareEnvironment(const std::filesystem::path& root, const EnvironmentPlan& plan) {
  Environment env;
  env.root = root;
  env.installDir = (env.root / "Programs" / "Zarbo Suite").string();
  // The folder must really exist, since the bare install directory lookup checks the path it
  // reads.
  std::filesystem::create_directories(env.installDir);

  for (const int count : plan.productCounts) {
    const auto folder = env.root / ("products-" + std::to_string(count));
    env.datasets[count] = makeProductDatabase(folder, count, env.installDir);
    env.statements[count] = recordProductStatements(env.datasets[count]);
  }
  // A plan without this product count is allowed; both lists of opening statements then stay
  // empty.
  const auto sessionData = env.datasets.find(kSessionProductCount);
  if (sessionData != env.datasets.end()) {
    StatementRecorder recorder;
    Session readOnly(sessionData->second.commonFiles, 0);
    env.readOnlyOpenStatements = recorder.take();
    // Closed here, with its closing statements discarded, so that the next take holds only what
    // the writable open ran.
    readOnly.close();
    (void)recorder.take();
    Session writable(sessionData->second.commonFiles, 1);
    env.writableOpenStatements = recorder.take();
    // The first session is already closed, so its stored open result is asked for instead of ok().
    check(readOnly.openResult() == VEKDB_OK && writable.ok(), "cannot open the sessions");
  }

  // Set up before the trees, because recordRemoval copies its template to this path.
  env.scratchCommonFiles = env.root / "scratch";
  env.scratchDatabasePath = databasePathUnder(env.scratchCommonFiles);
  std::filesystem::create_directories(std::filesystem::path(env.scratchDatabasePath).parent_path());
  if (plan.removalTrees) {
    for (const int size : kTreeSizes) env.trees[size] = recordRemoval(env, size);
  }
  if (plan.toolDatabases) {
    for (const int count : kToolProductCounts) {
      const auto folder = env.root / ("tool-" + std::to_string(count));
      // With the benchmark plan, 10000 is among the measured sizes and is copied, while 100000 is
      // generated. Copying also keeps the orphan cycle out of the measured database, whose
      // top-level count and recorded statements would no longer fit.
      const auto measured = env.datasets.find(count);
      std::string path;
      if (measured != env.datasets.end()) {
        path = databasePathUnder(folder);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        copyFresh(measured->second.databasePath, path);
      } else {
        path = makeProductDatabase(folder, count, env.installDir).databasePath;
      }
      addOrphanCycle(path, env.installDir);
      env.toolDatabases[count] = path;
    }
  }
  return env;
}

}  // namespace vekdb_bench
