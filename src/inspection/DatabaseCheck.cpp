/*
 * Examines an open database for damage, layout faults and inconsistent product records, and
 * gathers each finding as a Problem in the caller's list. One read snapshot spans the run. The
 * integrity, version and layout steps come first and decide whether the product steps run at all:
 * a missing table or column ends the check early. The product steps then share one reference
 * graph, given by the caller or loaded on the way. A finding is not an error: the result code
 * tells whether the check could finish, and problems found before a failure stay in the list.
 */
#include "inspection/DatabaseCheck.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "inspection/InspectionConnection.h"
#include "inspection/InspectionQueries.h"
#include "inspection/IntegrityReport.h"
#include "inspection/ReadSnapshot.h"
#include "inspection/ReferenceGraph.h"
#include "records/MetaInfoKeys.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"
#include "util/FileUtils.h"

namespace VEKWrapper {

namespace {

// Stored in each Problem as its kind. The kinds from kBrokenTrigger on come from steps that run
// only when the layout is complete.
enum Kind : std::size_t {
  kIntegrity,
  kSchema,
  kOlderLayout,
  kMissingTable,
  kMissingColumn,
  kBrokenTrigger,
  kBrokenView,
  kNonTextKey,
  kUnknownFamily,
  kDanglingReference,
  kMissingVersion,
  kMissingInstallDir,
  kStrayPackage,
  kUnreachable,
};

// The columns whose cells the library compares with texts to find a row.
const char* const kKeyColumns[] = {columns::kSapCode,
                                   columns::kProductVersion,
                                   columns::kProcessorFamily,
                                   columns::kPackageName,
                                   columns::kPackageVersion,
                                   columns::kKey,
                                   columns::kReferencingSapCode,
                                   columns::kReferencingProductVersion,
                                   columns::kReferencingProcessorFamily};

// The recorded install directories that do not exist, by installed product.
struct Missing {
  const ReferenceGraph& graph;
  // A product whose directory exists, or that has none recorded, has no entry here.
  std::unordered_map<ReferenceGraph::Id, std::string> paths;

  // emplace keeps the first path when the same product is tested twice.
  void test(ReferenceGraph::Id id, const std::string& path) {
    if (!VAVORadid::FileUtils::existsUtf8(path.c_str())) paths.emplace(id, path);
  }
};

// Made for one run: layoutIncomplete_ is not reset. Copying a Checker after its graph was loaded
// would leave graph_ pointing into the original, because it can point at the object's own
// ownGraph_.
class Checker {
 public:
  Checker(VEKDBCommunicator& communicator, std::vector<Problem>& problems,
          std::optional<int32_t> olderLayout, const CheckReads& reads)
      : communicator_(communicator),
        problems_(problems),
        olderLayout_(olderLayout),
        graph_(reads.graph),
        details_(reads.details) {}

  int32_t run() {
    problems_.clear();
    // One state of the file for every answer, so that a writer committing a product and its
    // reference meanwhile is seen whole or not at all.
    const ReadSnapshot snapshot(communicator_);
    // The list has already been cleared, so a failed snapshot leaves the caller with no problems
    // and a result code that says why.
    if (snapshot.result() != VEKDB_OK) return snapshot.result();
    // A report the damage ended part-way leaves the check unfinished, whatever else it finds.
    const int32_t integrityResult = integrity();
    // These steps look only at version rows and at the layout, so they can run on a database that
    // lacks tables. An error from one of them takes precedence over integrityResult.
    for (const auto step : {&Checker::schemaVersions, &Checker::olderLayout, &Checker::layout}) {
      const int32_t result = (this->*step)();
      if (result != VEKDB_OK) return result;
    }
    // The steps below query the tables and columns just tested. With one of them missing, their
    // statements would fail and hide the layout problem behind a result code.
    if (layoutIncomplete_) return integrityResult;
    // The order matters: triggersAndViews reads the objects_ that layout() filled, and graph()
    // sets graph_, which versions(), installDirs() and unreachable() dereference without a test.
    for (const auto step : {&Checker::triggersAndViews, &Checker::keyCells, &Checker::graph,
                            &Checker::versions, &Checker::installDirs, &Checker::packages}) {
      const int32_t result = (this->*step)();
      if (result != VEKDB_OK) return result;
    }
    unreachable();
    return integrityResult;
  }

 private:
  // `product` is the one the message is about and `related` the other end, such as the product
  // used or the version named. Both stay empty for problems of the file or its schema.
  void add(Kind kind, std::optional<Product> product, std::string message,
           std::vector<std::string> tables = {}, std::optional<Product> related = std::nullopt) {
    problems_.push_back(
        {kind, std::move(product), std::move(message), std::move(tables), std::move(related)});
  }

  int32_t integrity() {
    std::vector<IntegrityFinding> findings;
    const int32_t result = readIntegrity(communicator_, findings);
    // Findings are taken over before the result is looked at, so those read ahead of a failure are
    // still reported.
    for (IntegrityFinding& finding : findings) {
      problems_.push_back(
          {kIntegrity, std::nullopt, std::move(finding.message), std::move(finding.tables), {}});
    }
    return result;
  }

  int32_t schemaVersions() {
    StoredVersions versions;
    const int32_t result = storedVersions(communicator_, versions);
    if (result != VEKDB_OK) return result;
    const std::pair<const std::optional<std::string>*, const char*> expected[] = {
        {&versions.schemaVersion, schema::kCurrentVersionText},
        {&versions.compatibilityVersion, schema::kCompatibilityVersionText},
    };
    // Parallel to `expected`: index i must name the same row in both arrays.
    const char* keys[] = {schema::kSchemaVersionKey, schema::kCompatibilityVersionKey};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& [stored, current] = expected[i];
      // An absent row and a wrong value give different messages. Values are compared as texts, so
      // a stored "01" would differ from an expected "1".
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

  // The copy checked is current; the file it was made of is not, and a writable open would
  // rewrite its tables.
  int32_t olderLayout() {
    if (!olderLayout_) return VEKDB_OK;
    // Zero or a negative number stands for a file that records no version, so only a positive one
    // is printed.
    const std::string found = *olderLayout_ > 0 ? "layout version " + std::to_string(*olderLayout_)
                                                : "a layout without a recorded version";
    add(kOlderLayout, std::nullopt,
        "the file is of " + found + ", older than the current " +
            std::to_string(schema::kCurrentVersion) +
            ": it was checked through a private copy brought up to date, and not changed; "
            "vekdb upgrade brings it up to date");
    return VEKDB_OK;
  }

  // Every table the library and the tool read, as a table, with every column they read.
  int32_t layout() {
    ResultRows objects({});
    int32_t result = schemaObjects(communicator_, objects);
    if (result != VEKDB_OK) return result;
    for (const schema::Table& table : schema::kTables) {
      std::string type;
      // Cell 0 is the object's type and cell 1 its name. When no object has the table's name,
      // `type` stays empty, which the message below reports as missing; a view of that name is
      // reported as not a table.
      for (int32_t i = 0; i < objects.rowCount(); ++i) {
        if (objects.cell(i, 1) == table.name) type = objects.cell(i, 0);
      }
      if (type != "table") {
        layoutIncomplete_ = true;
        add(kMissingTable, std::nullopt,
            std::string(table.name) +
                (type.empty() ? " is missing" : " is a " + type + ", not a table"),
            {table.name});
        // There are no table columns to compare here, but the loop goes on, so that one run names
        // each missing table and column and not just the first.
        continue;
      }
      std::vector<std::string> present;
      result = tableColumns(communicator_, table.name, present);
      if (result != VEKDB_OK) return result;
      for (const std::string& column : table.columnNames()) {
        if (std::find(present.begin(), present.end(), column) != present.end()) continue;
        layoutIncomplete_ = true;
        add(kMissingColumn, std::nullopt, std::string(table.name) + " has no column " + column,
            {table.name});
      }
    }
    // Kept for triggersAndViews(), which needs the same list. After an error above, objects_ stays
    // empty, but then run() stops as well.
    objects_ = std::move(objects);
    return VEKDB_OK;
  }

  // A trigger is compiled with the statements that fire it, so one that names a table or column
  // that is gone makes the removal's deletes fail; each event of each table with triggers is
  // compiled once, and each view once.
  int32_t triggersAndViews() {
    // A set, so a table with several triggers is compiled for once per event, and the problems
    // come out in table name order.
    std::set<std::string> triggerTables;
    for (int32_t i = 0; i < objects_.rowCount(); ++i) {
      const std::string& type = objects_.cell(i, 0);
      if (type == "trigger") triggerTables.insert(objects_.cell(i, 2));
      if (type != "view") continue;
      bool compiles = false;
      // A view's body is resolved only when a statement uses it, so selecting from it brings out
      // names that no longer exist. `compiles` carries the answer, while `result` is kept for
      // failures of the test itself.
      const int32_t result = statementCompiles(
          communicator_, "SELECT * FROM " + quotedIdentifier(objects_.cell(i, 1)), compiles);
      if (result != VEKDB_OK) return result;
      if (!compiles) {
        add(kBrokenView, std::nullopt,
            "the view " + objects_.cell(i, 1) + " no longer compiles (it names what is gone)");
      }
    }
    for (const std::string& table : triggerTables) {
      std::vector<std::string> tableColumnNames;
      int32_t result = tableColumns(communicator_, table, tableColumnNames);
      if (result != VEKDB_OK) return result;
      const std::string name = quotedIdentifier(table);
      std::string assignments;
      // Each column is set to itself because an UPDATE OF trigger is compiled in only when one of
      // its columns is assigned. Columns a and b give a = a, b = b, with the names quoted, which
      // covers triggers on either one.
      for (const std::string& column : tableColumnNames) {
        assignments += (assignments.empty() ? "" : ", ") + quotedIdentifier(column) + " = " +
                       quotedIdentifier(column);
      }
      const std::pair<const char*, std::string> events[] = {
          {"DELETE", "DELETE FROM " + name},
          {"INSERT", "INSERT INTO " + name + " DEFAULT VALUES"},
          {"UPDATE", assignments.empty() ? "" : "UPDATE " + name + " SET " + assignments},
      };
      for (const auto& [event, statement] : events) {
        // With no columns listed there is nothing to assign, and an UPDATE without assignments
        // would fail to compile and be blamed on a trigger.
        if (statement.empty()) continue;
        bool compiles = false;
        result = statementCompiles(communicator_, statement, compiles);
        if (result != VEKDB_OK) return result;
        if (compiles) continue;
        // The failed compile is not traced to one trigger, so the message lists the table's
        // triggers together, including those for other events.
        add(kBrokenTrigger, std::nullopt,
            "a trigger on " + table + " (" + triggerNames(table) + ") no longer compiles for " +
                event + ", which then fails (it names what is gone)",
            {table});
      }
    }
    return VEKDB_OK;
  }

  // Joins the names in the order of objects_, where cell 2 is the table a trigger belongs to:
  // triggers t1 and t2 give "t1, t2".
  std::string triggerNames(const std::string& table) const {
    std::string names;
    for (int32_t i = 0; i < objects_.rowCount(); ++i) {
      if (objects_.cell(i, 0) != "trigger" || objects_.cell(i, 2) != table) continue;
      names += (names.empty() ? "" : ", ") + objects_.cell(i, 1);
    }
    return names;
  }

  int32_t keyCells() {
    for (const schema::Table& table : schema::kTables) {
      std::vector<std::string> keys;
      // Only the key columns this table really has go into the query, since naming a column of
      // another table would make it fail.
      for (const std::string& column : table.columnNames()) {
        if (std::find(std::begin(kKeyColumns), std::end(kKeyColumns), column) !=
            std::end(kKeyColumns)) {
          keys.push_back(column);
        }
      }
      int64_t count = 0;
      const int32_t result = rowsWithNonTextKeys(communicator_, table.name, keys, count);
      if (result != VEKDB_OK) return result;
      if (count == 0) continue;
      // One problem per table, with the number of rows and not their contents. A count of 1 reads
      // "1 row of ... holds", a count of 3 "3 rows of ... hold".
      add(kNonTextKey, std::nullopt,
          std::to_string(count) + (count == 1 ? " row of " : " rows of ") + table.name +
              (count == 1 ? " holds" : " hold") +
              " a key cell that is not text (a BLOB, a number or NULL) or is a text with a NUL "
              "character in it, which the library's queries never match, so it can neither "
              "find nor remove such a row",
          {table.name});
    }
    return VEKDB_OK;
  }

  int32_t graph() {
    // A graph from the caller saves a second read. Otherwise it is loaded here, inside the
    // snapshot, and graph_ is set only after the load succeeded.
    if (graph_ == nullptr) {
      const int32_t result = ownGraph_.load(communicator_);
      if (result != VEKDB_OK) return result;
      graph_ = &ownGraph_;
    }
    // Indexed by product id, so that an id listed more than once among the installed products is
    // reported once.
    std::vector<char> seen(graph_->size(), 0);
    for (const ReferenceGraph::Id id : graph_->installedProducts()) {
      if (seen[id] != 0) continue;
      seen[id] = 1;
      if (!graph_->product(id).knownFamily()) {
        add(kUnknownFamily, graph_->product(id),
            "the family text names no family (neither 32Bit nor 64Bit): the library can never "
            "list or remove it");
      }
    }
    // Walks each id of the graph, not just the installed ones, because a product known only from a
    // reference is what this loop looks for.
    for (ReferenceGraph::Id user = 0; user < graph_->size(); ++user) {
      for (const ReferenceGraph::Edge& used : graph_->uses(user)) {
        const std::string usedName = productText(graph_->product(used.product));
        // The user is tested first, so a reference with both ends missing gives one problem, under
        // the user, and not two.
        if (!graph_->installed(user)) {
          add(kDanglingReference, graph_->product(user),
              "is not installed, yet a reference says it uses " + usedName, {},
              graph_->product(used.product));
        } else if (!graph_->installed(used.product)) {
          add(kDanglingReference, graph_->product(user),
              "uses " + usedName + ", which is not installed", {}, graph_->product(used.product));
        }
      }
    }
    return VEKDB_OK;
  }

  // kNone means the graph does not know the product at all. It must be ruled out first, since it
  // is no id that installed() could be asked about.
  bool installed(const Product& product) const {
    const ReferenceGraph::Id id = graph_->find(product);
    return id != ReferenceGraph::kNone && graph_->installed(id);
  }

  int32_t versions() {
    ResultRows rows({columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily,
                     columns::kKey, columns::kValue});
    const int32_t result =
        metaRowsWithKeys(communicator_, {kLatestInstalledVersionKey, kBaseVersionKey}, rows);
    if (result != VEKDB_OK) return result;
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      // Cells 0 to 2 identify the owner, cell 3 is the key and cell 4 the version it names.
      const Product owner =
          Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2));
      const std::string& version = rows.cell(i, 4);
      // An empty value is read as no value by the removal.
      if (version.empty() || !installed(owner)) continue;
      // The named product differs from its owner only in version: a row of product A 2.0 with the
      // value 1.0 asks for A 1.0 of the same family. The family text is passed on as stored, so an
      // unknown family is compared as it is.
      const Product named = Product::withFamilyText(owner.sapCode, version, owner.familyText);
      if (!installed(named)) {
        add(kMissingVersion, owner,
            rows.cell(i, 3) + " names version " + version + ", which is not installed", {}, named);
      }
    }
    return VEKDB_OK;
  }

  // Every directory in one select, not one lookup per product, tested as the lookup tests it; each
  // missing one reported in the order of the product rows. Only the missing ones are kept.
  int32_t installDirs() {
    // Filled by one of the two branches below and reported by the loop after them.
    Missing missing{*graph_, {}};
    if (details_ != nullptr) {
      for (const ReferenceGraph::Id id : graph_->installedProducts()) {
        const auto found = details_->find(graph_->product(id));
        // A product without details, or without a recorded directory, is passed over: having no
        // directory on record is not reported as a problem.
        if (found != details_->end() && found->second.installDir) {
          missing.test(id, *found->second.installDir);
        }
      }
    } else {
      // The lambda captures nothing, so that it converts to a plain function pointer; what it
      // needs comes in through `argument`. Returning 0 keeps the select going, even for a row that
      // is skipped.
      const RowHandler testRow = [](void* argument, int count, char** values, char**) {
        if (count != kInstallDirValues) return 0;
        auto& dirs = *static_cast<Missing*>(argument);
        // A NULL cell arrives as a null pointer, from which a std::string must not be built, so it
        // is read as empty text.
        auto text = [&](int column) { return std::string(values[column] ? values[column] : ""); };
        const ReferenceGraph::Id id =
            dirs.graph.find(Product::withFamilyText(text(0), text(1), text(2)));
        // Rows of products that are not installed are dropped before the file system is asked
        // about their path.
        if (id != ReferenceGraph::kNone && dirs.graph.installed(id)) dirs.test(id, text(3));
        return 0;
      };
      const int32_t result = eachInstallDir(communicator_, testRow, &missing);
      if (result != VEKDB_OK) return result;
    }
    // A second pass, because `paths` is unordered and the select may return its rows in another
    // order than the products.
    for (const ReferenceGraph::Id id : graph_->installedProducts()) {
      const Product& product = graph_->product(id);
      const auto found = missing.paths.find(id);
      // An unknown family is already a problem of its own from graph(), so its directory is not
      // reported on top.
      if (!product.knownFamily() || found == missing.paths.end()) continue;
      const std::string& path = found->second;
      add(kMissingInstallDir, product,
          path.empty() ? "the recorded install directory is empty"
                       : "the install directory " + path + " does not exist");
    }
    return VEKDB_OK;
  }

  // Two queries of the same row shape: packages held by products that are not installed, then
  // package references held by such products. An error in the second leaves the problems of the
  // first in place.
  int32_t packages() {
    ResultRows rows({});
    int32_t result = packagesOfMissingProducts(communicator_, rows);
    if (result != VEKDB_OK) return result;
    addPackages(rows, "package");
    result = packageReferencesOfMissingProducts(communicator_, rows);
    if (result != VEKDB_OK) return result;
    addPackages(rows, "package reference to");
    return VEKDB_OK;
  }

  // Cells 0 to 2 are the product, cells 3 and 4 the package's name and version. `what` completes
  // the sentence, as in "yet holds the package reference to P 1.0".
  void addPackages(const ResultRows& rows, const std::string& what) {
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      add(kStrayPackage, Product::withFamilyText(rows.cell(i, 0), rows.cell(i, 1), rows.cell(i, 2)),
          "is not installed, yet holds the " + what + " " + rows.cell(i, 3) + " " +
              rows.cell(i, 4));
    }
  }

  // Products of no family are reported as such already; no reference can reach them.
  void unreachable() {
    for (const ReferenceGraph::Id id : graph_->orphans()) {
      if (!graph_->product(id).knownFamily()) continue;
      std::string users;
      // An orphan can still have users, for example when two products use only each other. Naming
      // them shows why the product looks needed although no top-level product leads to it.
      for (const ReferenceGraph::Edge& user : graph_->users(id)) {
        users += (users.empty() ? "" : ", ") + productText(graph_->product(user.product));
      }
      const std::vector<ReferenceGraph::Id> holders = graph_->unremovableHolders(id);
      std::string kept;
      if (!holders.empty()) {
        // The first holder is named and the rest are counted: three holders give "X and 2 more,
        // ... keep it in use", a single one "X, ... keeps it in use".
        kept = "; " + productText(graph_->product(holders.front())) +
               (holders.size() > 1 ? " and " + std::to_string(holders.size() - 1) + " more" : "") +
               ", whose family text names no family, " + (holders.size() > 1 ? "keep" : "keeps") +
               " it in use, so it stays";
      }
      // The first holder also becomes the related product. Without holders there is none, and the
      // message ends after the users.
      add(kUnreachable, graph_->product(id),
          "no top-level product reaches it" + (users.empty() ? "" : " (used by " + users + ")") +
              kept,
          {},
          holders.empty() ? std::nullopt
                          : std::optional<Product>(graph_->product(holders.front())));
    }
  }

  // Both references are borrowed from the caller and must outlive the run.
  VEKDBCommunicator& communicator_;
  std::vector<Problem>& problems_;
  // Empty when the file needs no upgrade; olderLayout() then reports nothing.
  std::optional<int32_t> olderLayout_;
  // One row per schema object: type, name and, for a trigger, its table.
  ResultRows objects_{{}};
  // Set by layout() on the first missing table or column, and read by run() to leave out the
  // product steps.
  bool layoutIncomplete_ = false;
  // What the caller read, or else what the check read itself.
  const ReferenceGraph* graph_;
  // May be null, independently of graph_; installDirs() then selects the directories from the
  // database.
  const std::map<Product, ProductDetails>* details_;
  // Stays unused when the caller supplied a graph.
  ReferenceGraph ownGraph_;
};

}  // namespace

// Earlier contents of `problems` are dropped. VEKDB_OK means the check ran to its end or stopped
// at an incomplete layout, not that the list is empty.
int32_t checkDatabase(VEKDBCommunicator& communicator, std::vector<Problem>& problems,
                      std::optional<int32_t> olderLayout, const CheckReads& reads) {
  return Checker(communicator, problems, olderLayout, reads).run();
}

// A failed close ends the attempt before the path is opened. Either failure is reported through
// the communicator, whose own connection is used here.
int32_t openPastDamage(VEKDBCommunicator& communicator, const std::string& path) {
  VEKSqlite& connection = InspectionConnection::of(communicator);
  // The refused open can leave its handle; this open starts from a closed connection.
  if (!connection.closeDB()) return communicator.failedStatementResult();
  return connection.openPastDamage(path.c_str()) ? VEKDB_OK : communicator.failedStatementResult();
}

}  // namespace VEKWrapper
