/*
 * Implements both sides of each comparison as objects that open what they need in the constructor
 * and do one unit of work per step. The library sides go through the C exports; the bare sides
 * replay recorded statement texts on a connection to the same database file. The factory picks the
 * class and hands it references into the environment, which must therefore outlive the side. A
 * constructor reports trouble only through failure(), so that has to be checked before the first
 * step.
 */
#include "Comparisons.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <vector>

#include "Fixtures.h"
#include "StatementRecorder.h"
#include "vekdb.h"

namespace vekdb_bench {

namespace {

// Returning 0 lets sqlite3_exec go on to the next row. A row whose first column is NULL leaves the
// value alone, and a later row with a value replaces an earlier one.
int keepFirstValue(void* argument, int columns, char** values, char**) {
  auto& value = *static_cast<std::string*>(argument);
  if (columns > 0 && values[0] != nullptr) value = values[0];
  return 0;
}

// Looks up one product per step and keeps its session open across steps, so opening is not part of
// a step. The dataset must hold at least one product, since step() indexes before it wraps.
class LibraryLookup : public ComparisonSide {
 public:
  LibraryLookup(const Dataset& data, bool installDir)
      : data_(data), installDir_(installDir), session_(data.commonFiles, 0) {
    if (!session_.ok()) fail("cannot open a session");
  }

  bool step() override {
    const Product& product = data_.products[next_];
    const char* value = nullptr;
    const int32_t result =
        installDir_ ? vekDbGetProductInstallDir(session_.handle(), product.sapCode.c_str(),
                                                product.version.c_str(), product.family, &value)
                    : vekDbGetProductMetaInfo(session_.handle(), product.sapCode.c_str(),
                                              product.version.c_str(), product.family,
                                              MetaInfoKeyName, &value);
    if (result != VEKDB_OK) return fail("the lookup failed");
    benchmark::DoNotOptimize(value);
    // With 1000 products, index 999 is followed by 0. A failed step returns earlier and leaves the
    // index where it was.
    if (++next_ == data_.products.size()) next_ = 0;
    return true;
  }

 private:
  const Dataset& data_;
  const bool installDir_;
  Session session_;
  std::size_t next_ = 0;
};

// Runs the recorded texts, which are in product order, so the nth step concerns the same product
// as the nth step of LibraryLookup.
class BareExecLookup : public ComparisonSide {
 public:
  BareExecLookup(const Dataset& data, const std::vector<std::string>& texts, bool installDir)
      : texts_(texts), installDir_(installDir), connection_(data.databasePath, false) {
    if (!connection_.ok()) fail("cannot open the database");
  }

  bool step() override {
    // Without this, a statement that returns no row would leave the previous product's value in
    // place and pass the check for an empty result.
    value_.clear();
    if (sqlite3_exec(connection_.db(), texts_[next_].c_str(), keepFirstValue, &value_, nullptr) !=
            SQLITE_OK ||
        value_.empty()) {
      return fail("the statement failed");
    }
    // The directory must exist; the least any implementation does is look.
    if (installDir_ && !pathExists(value_)) return fail("the install directory is missing");
    benchmark::DoNotOptimize(value_.data());
    if (++next_ == texts_.size()) next_ = 0;
    return true;
  }

 private:
  const std::vector<std::string>& texts_;
  const bool installDir_;
  BareConnection connection_;
  std::string value_;
  std::size_t next_ = 0;
};

class LibraryListing : public ComparisonSide {
 public:
  explicit LibraryListing(const Dataset& data) : data_(data), session_(data.commonFiles, 0) {
    if (!session_.ok()) fail("cannot open a session");
  }

  bool step() override {
    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    // The count is read only after the call has succeeded, as the pointer is still null before
    // that.
    if (vekDbGetAllTopLevelProducts(session_.handle(), &products, &count) != VEKDB_OK ||
        static_cast<std::size_t>(*count) != data_.topLevelCount) {
      return fail("the listing failed");
    }
    benchmark::DoNotOptimize(products);
    return true;
  }

 private:
  const Dataset& data_;
  Session session_;
};

// One step runs the whole recorded list. For 1000 products that is 1001 texts, as
// recordProductStatements insists on one per product and one more.
class BareExecListing : public ComparisonSide {
 public:
  BareExecListing(const Dataset& data, const std::vector<std::string>& texts)
      : texts_(texts), connection_(data.databasePath, false) {
    if (!connection_.ok()) fail("cannot open the database");
  }

  bool step() override {
    long rows = 0;
    for (const std::string& sql : texts_) {
      if (sqlite3_exec(connection_.db(), sql.c_str(), countRow, &rows, nullptr) != SQLITE_OK) {
        return fail("a statement failed");
      }
    }
    benchmark::DoNotOptimize(rows);
    return true;
  }

 private:
  const std::vector<std::string>& texts_;
  BareConnection connection_;
};

// The export that opens a session takes no folder, so the constructor points the process at the
// dataset through an environment variable. That setting is shared: building another of these for a
// different dataset redirects this one too.
class LibrarySession : public ComparisonSide {
 public:
  LibrarySession(const Dataset& data, int32_t writable) : writable_(writable) {
    ::setenv("CommonProgramFiles(x86)", data.commonFiles.c_str(), 1);
  }

  bool step() override {
    const char* session = nullptr;
    if (vekDbCreateSession(&session, writable_) != VEKDB_OK) return fail("cannot open a session");
    (void)vekDbCloseSession(session);
    return true;
  }

 private:
  const int32_t writable_;
};

// The connection is local to step(), so each step opens its own and runs the recorded opening
// statements on it, to match the open and close of LibrarySession.
class BareExecSession : public ComparisonSide {
 public:
  BareExecSession(const Dataset& data, const std::vector<std::string>& texts, int32_t writable)
      : path_(data.databasePath), texts_(texts), writable_(writable != 0) {}

  bool step() override {
    BareConnection connection(path_, writable_);
    if (!connection.ok() || !runStatements(connection.db(), texts_, error_)) {
      return fail("cannot open the database");
    }
    return true;
  }

 private:
  const std::string& path_;
  const std::vector<std::string>& texts_;
  const bool writable_;
  std::string error_;
};

}  // namespace

// The switch has no default, which lets a compiler point out an enumerator added without a name.
// The final return covers values outside the enumeration.
const char* operationName(Comparison comparison) {
  switch (comparison) {
    case Comparison::kMeta:
      return "meta";
    case Comparison::kInstallDir:
      return "install_dir";
    case Comparison::kListing:
      return "listing";
    case Comparison::kSession:
      return "session";
  }
  return "?";
}

const char* sideName(Side side) { return side == Side::kLibrary ? "library" : "bare_exec"; }

// Gives "1000" for a lookup or listing on 1000 products; a session is told apart by its mode
// alone, whatever its product count.
std::string ComparisonCase::size() const {
  if (comparison == Comparison::kSession) return writable != 0 ? "writable" : "read_only";
  return std::to_string(productCount);
}

std::unique_ptr<ComparisonSide> makeComparisonSide(const Environment& env,
                                                   const ComparisonCase& comparisonCase,
                                                   Side side) {
  // Throws std::out_of_range when the environment was prepared without this product count.
  const Dataset& data = env.datasets.at(comparisonCase.productCount);
  const bool library = side == Side::kLibrary;
  switch (comparisonCase.comparison) {
    case Comparison::kMeta:
    case Comparison::kInstallDir: {
      const bool installDir = comparisonCase.comparison == Comparison::kInstallDir;
      if (library) return std::make_unique<LibraryLookup>(data, installDir);
      const ProductStatements& recorded = env.statements.at(comparisonCase.productCount);
      return std::make_unique<BareExecLookup>(
          data, installDir ? recorded.installDirLookups : recorded.metaLookups, installDir);
    }
    case Comparison::kListing:
      if (library) return std::make_unique<LibraryListing>(data);
      return std::make_unique<BareExecListing>(
          data, env.statements.at(comparisonCase.productCount).listing);
    case Comparison::kSession:
      if (library) return std::make_unique<LibrarySession>(data, comparisonCase.writable);
      // The opening texts are not stored per product count: they were recorded on the
      // kSessionProductCount database, so that is the count a session case should name.
      return std::make_unique<BareExecSession>(
          data,
          comparisonCase.writable != 0 ? env.writableOpenStatements : env.readOnlyOpenStatements,
          comparisonCase.writable);
  }
  return nullptr;
}

}  // namespace vekdb_bench
