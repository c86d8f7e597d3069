/*
 * Looks for damage and inconsistencies in an open database and gathers them as a list of problems.
 * Checker runs its steps in turn: the engine's own integrity check, the stored versions, the
 * product graph, then the rows that refer to products or directories. graph() loads graph_, which
 * versions, installDirs and unreachable read, so it has to come before them. A finding is added to
 * the list and is no error; a result other than VEKDB_OK means that a step could not be completed,
 * and the check ends there with the list unfinished.
 */
#include "Check.h"

#include "Database.h"
#include "inspection/InspectionQueries.h"
#include "records/MetaInfoKeys.h"
#include "storage/Schema.h"

namespace vekdb_tool {

namespace {

enum Kind : std::size_t {
  kIntegrity,
  kSchema,
  kUnknownFamily,
  kDanglingReference,
  kMissingVersion,
  kMissingInstallDir,
  kStrayPackage,
  kUnreachable,
};

// The engine heads its report on the main database with this line, which names nothing.
constexpr const char* kMainDatabaseHeading = "*** in database main ***\n";

class Checker {
 public:
  Checker(Database& database, std::vector<Problem>& problems)
      : database_(database), problems_(problems) {}

  int32_t run() {
    problems_.clear();
    // A new step that reads graph_ belongs after graph. unreachable stands outside the list
    // because it works on the loaded graph alone and has no result to test.
    for (const auto step : {&Checker::integrity, &Checker::schemaVersions, &Checker::graph,
                            &Checker::versions, &Checker::installDirs, &Checker::packages}) {
      const int32_t result = (this->*step)();
      if (result != VEKDB_OK) return result;
    }
    unreachable();
    return VEKDB_OK;
  }

 private:
  // No product is given for a problem that concerns the file as a whole.
  void add(Kind kind, std::optional<Product> product, std::string message) {
    problems_.push_back({kind, std::move(product), std::move(message)});
  }

  int32_t integrity() {
    std::vector<std::string> messages;
    const int32_t result = VEKWrapper::integrityCheck(database_.communicator(), messages);
    if (result != VEKDB_OK) return result;
    // An answer without a single line is no answer: the file was not shown to be sound.
    if (messages.empty()) return VEKDB_FAILED;
    // A sound database answers with the single line ok; anything else is a list of faults, one
    // problem each.
    if (messages.size() == 1 && messages[0] == "ok") return VEKDB_OK;
    for (std::string& message : messages) {
      // The heading may share a message with the first fault: "*** in database main ***", a
      // newline, then the fault's text, which alone is kept.
      if (message.rfind(kMainDatabaseHeading, 0) == 0) {
        message.erase(0, std::char_traits<char>::length(kMainDatabaseHeading));
      }
      add(kIntegrity, std::nullopt, message);
    }
    return VEKDB_OK;
  }

  int32_t schemaVersions() {
    namespace schema = VEKWrapper::schema;
    VEKWrapper::StoredVersions versions;
    const int32_t result = VEKWrapper::storedVersions(database_.communicator(), versions);
    if (result != VEKDB_OK) return result;
    const std::pair<const std::optional<std::string>*, const char*> expected[] = {
        {&versions.schemaVersion, schema::kCurrentVersionText},
        {&versions.compatibilityVersion, schema::kCompatibilityVersionText},
    };
    const char* keys[] = {schema::kSchemaVersionKey, schema::kCompatibilityVersionKey};
    // keys and expected run in parallel, so both need the same order. The comparison is of exact
    // text: a newer version is reported just as an older one is.
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& [stored, current] = expected[i];
      if (!stored->has_value()) {
        add(kSchema, std::nullopt,
            std::string(schema::kMetaTable) + " has no " + keys[i] + " row; expected " + current);
      } else if (**stored != current) {
        add(kSchema, std::nullopt,
            std::string(keys[i]) + " is \"" + **stored + "\"; expected " + current);
      }
    }
    return VEKDB_OK;
  }

  int32_t graph() {
    const int32_t result = database_.loadGraph(graph_);
    if (result != VEKDB_OK) return result;
    for (const ReferenceGraph::Id id : graph_.installedProducts()) {
      if (!graph_.product(id).knownFamily()) {
        add(kUnknownFamily, graph_.product(id),
            "the family text names no family (neither 32Bit nor 64Bit): the library can never "
            "list or remove it");
      }
    }
    // Goes over every id, not just the installed products, because a product that is not installed
    // has to be seen as a user too. If both ends are missing, only the user is reported. There is
    // one problem per reference: an absent product that uses two others gives two.
    for (ReferenceGraph::Id user = 0; user < graph_.size(); ++user) {
      for (const ReferenceGraph::Edge& used : graph_.uses(user)) {
        const std::string usedName = productText(graph_.product(used.product));
        if (!graph_.installed(user)) {
          add(kDanglingReference, graph_.product(user),
              "is not installed, yet a reference says it uses " + usedName);
        } else if (!graph_.installed(used.product)) {
          add(kDanglingReference, graph_.product(user),
              "uses " + usedName + ", which is not installed");
        }
      }
    }
    return VEKDB_OK;
  }

  bool installed(const Product& product) const {
    const ReferenceGraph::Id id = graph_.find(product);
    // find gives kNone for a product the graph does not hold, which must not be passed on as an
    // id.
    return id != ReferenceGraph::kNone && graph_.installed(id);
  }

  int32_t versions() {
    namespace columns = VEKWrapper::columns;
    VEKWrapper::ResultRows rows({columns::kSapCode, columns::kProductVersion,
                                 columns::kProcessorFamily, columns::kKey, columns::kValue});
    const int32_t result = VEKWrapper::metaRowsWithKeys(
        database_.communicator(),
        {VEKWrapper::kLatestInstalledVersionKey, VEKWrapper::kBaseVersionKey}, rows);
    if (result != VEKDB_OK) return result;
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      const Product owner =
          Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2));
      const std::string& version = rows.cell(i, 4);
      // An empty value is read as no value by the removal.
      if (version.empty() || !installed(owner)) continue;
      // The value is looked up as a version with the owner's own sapCode and family text: for ABC
      // 1.0 64Bit and the value 2.0, ABC 2.0 64Bit must be installed.
      if (!installed(Product::withFamilyText(owner.sapCode, version, owner.familyText))) {
        add(kMissingVersion, owner,
            rows.cell(i, 3) + " names version " + version + ", which is not installed");
      }
    }
    return VEKDB_OK;
  }

  int32_t installDirs() {
    for (const ReferenceGraph::Id id : graph_.installedProducts()) {
      const Product& product = graph_.product(id);
      if (!product.knownFamily()) continue;
      std::string path;
      bool stored = false;
      const int32_t result = database_.installDir(product, path, stored);
      // A directory that is there, or none recorded, is fine; one recorded but not found is the
      // problem; other codes end the check.
      if (result == VEKDB_OK || (result == VEKDB_NOT_FOUND && !stored)) continue;
      if (result != VEKDB_NOT_FOUND) return result;
      add(kMissingInstallDir, product,
          path.empty() ? "the recorded install directory is empty"
                       : "the install directory " + path + " does not exist");
    }
    return VEKDB_OK;
  }

  int32_t packages() {
    VEKWrapper::ResultRows rows({});
    int32_t result = VEKWrapper::packagesOfMissingProducts(database_.communicator(), rows);
    if (result != VEKDB_OK) return result;
    addPackages(rows, "package");
    result = VEKWrapper::packageReferencesOfMissingProducts(database_.communicator(), rows);
    if (result != VEKDB_OK) return result;
    addPackages(rows, "package reference to");
    return VEKDB_OK;
  }

  void addPackages(const VEKWrapper::ResultRows& rows, const std::string& what) {
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      // Both queries must give the product's code, version and family text in cells 0 to 2; cells
      // 3 and 4 just fill the message.
      add(kStrayPackage, Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2)),
          "is not installed, yet holds the " + what + " " + rows.cell(i, 3) + " " +
              rows.cell(i, 4));
    }
  }

  // Products of no family are reported as such already; no reference can reach them.
  void unreachable() {
    for (const ReferenceGraph::Id id : graph_.orphans()) {
      if (!graph_.product(id).knownFamily()) continue;
      std::string users;
      // An orphan can still have users, for example two products that use each other with nothing
      // above them.
      for (const ReferenceGraph::Edge& user : graph_.users(id)) {
        users += (users.empty() ? "" : ", ") + productText(graph_.product(user.product));
      }
      add(kUnreachable, graph_.product(id),
          "no top-level product reaches it" + (users.empty() ? "" : " (used by " + users + ")") +
              (graph_.heldByUnremovable(id)
                   ? "; a product whose family text names no family uses it, so it stays"
                   : ""));
    }
  }

  Database& database_;
  std::vector<Problem>& problems_;
  ReferenceGraph graph_;
};

}  // namespace

int32_t checkDatabase(Database& database, std::vector<Problem>& problems) {
  return Checker(database, problems).run();
}

}  // namespace vekdb_tool
