// list and find: installed products, sorted by code, version and family unless asked otherwise,
// each saying whether it is top-level and what its Name is; list --long, and the JSON documents,
// also what the file records of its install directory, install time and size.
#include <algorithm>
#include <map>

#include "Commands.h"
#include "Database.h"
#include "LetterCase.h"
#include "ProductArguments.h"
#include "inspection/ProductDetails.h"
#include "inspection/ReadSnapshot.h"
#include "util/FileUtils.h"

namespace vekdb_tool {

namespace {

using VEKWrapper::ProductDetails;

// One entry of a listing. readInstalled or runList fills the row and the top-level flag; the other
// two fields stay at their defaults until addDetails has run.
struct Listed {
  ProductRow row;
  bool topLevel = false;
  ProductDetails details;
  // Stays false when no directory is recorded, so it says something only together with
  // details.installDir.
  bool installDirExists = false;
};

// Every product's details, in one snapshot with whatever the caller read in it, and whether each
// recorded install directory exists; false after reporting the failed read.
bool addDetails(Context& context, Database& database, std::vector<Listed>& list, int& status) {
  std::map<Product, ProductDetails> details;
  // One call fetches the details of all products, and the loop below then only looks them up in
  // the map by product.
  const int32_t result = VEKWrapper::productDetails(database.communicator(), details);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read what the file records of the products");
    return false;
  }
  for (Listed& each : list) {
    const auto found = details.find(each.row.product);
    // A product without an entry in the map keeps its default details and is listed as having
    // nothing recorded.
    if (found == details.end()) continue;
    each.details = found->second;
    const std::optional<std::string>& path = each.details.installDir;
    each.installDirExists = path && VAVORadid::FileUtils::existsUtf8(path->c_str());
  }
  return true;
}

// Every installed product in the order the table gives them, saying which are top-level.
bool readInstalled(Context& context, Database& database, std::vector<Listed>& list, int& status) {
  ReferenceGraph graph;
  const int32_t result = database.loadGraph(graph);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the products and their references");
    return false;
  }
  // One flag for each id of the graph, so that the loop over the installed products can look an id
  // up directly instead of searching the top-level list each time. This relies on ids running
  // below graph.size().
  std::vector<char> topLevel(graph.size(), 0);
  for (const ReferenceGraph::Id id : graph.topLevel()) topLevel[id] = 1;
  for (const ReferenceGraph::Id id : graph.installedProducts()) {
    list.push_back({{graph.product(id), graph.status(id)}, topLevel[id] != 0, {}, false});
  }
  return true;
}

void sortListed(std::vector<Listed>& list) {
  // The order is that of Product's operator<. The sort is stable, so entries whose products
  // compare equal stay in the order they were read.
  std::stable_sort(list.begin(), list.end(),
                   [](const Listed& a, const Listed& b) { return a.row.product < b.row.product; });
}

// Reads the details as well, so addDetails must have run on the list before; otherwise they would
// all be given as null. runList sees to that in JSON mode, runFind in every case.
Json listedJson(const std::vector<Listed>& list) {
  Json products = Json::array();
  for (const Listed& each : list) {
    const ProductDetails& details = each.details;
    Json entry = productJson(each.row.product);
    entry["status"] = statusJson(each.row.status);
    entry["topLevel"] = each.topLevel;
    // Details that are not recorded are written as null, so that every entry has the same fields.
    entry["name"] = details.name ? Json(*details.name) : Json();
    entry["installDir"] = installDirJson(details.installDir.has_value(),
                                         details.installDir.value_or(""), each.installDirExists);
    entry["installedAt"] = details.installedAt ? Json(*details.installedAt) : Json();
    entry["size"] = details.size ? Json(*details.size) : Json();
    products.push_back(std::move(entry));
  }
  return products;
}

// Headers and cells are added under the same conditions and in the same order, and have to be
// changed together: addRow fits each row to the number of headers, so a cell out of step would
// land under the wrong heading or be dropped.
std::string listedTable(const std::vector<Listed>& list, bool withTopLevel, bool withName,
                        bool longForm) {
  std::vector<std::string> headers{"CODE", "VERSION", "FAMILY", "STATUS"};
  if (withTopLevel) headers.emplace_back("TOP-LEVEL");
  if (withName) headers.emplace_back("NAME");
  if (longForm) headers.insert(headers.end(), {"INSTALLED", "SIZE", "INSTALL DIR"});
  Table table(headers);
  for (const Listed& each : list) {
    const Product& product = each.row.product;
    const ProductDetails& details = each.details;
    std::vector<std::string> cells{product.sapCode, product.version, product.familyText,
                                   each.row.status};
    if (withTopLevel) cells.emplace_back(each.topLevel ? "yes" : "no");
    if (withName) cells.push_back(details.name.value_or(""));
    if (longForm) {
      cells.push_back(details.installedAt.value_or("-"));
      cells.push_back(details.size ? std::to_string(*details.size) : "-");
      // Tells three cases apart: "-" when no directory is recorded, the bare path when it exists,
      // and the path followed by " (missing)" when it is recorded but not found on the disk.
      cells.push_back(!details.installDir     ? "-"
                      : each.installDirExists ? *details.installDir
                                              : *details.installDir + " (missing)");
    }
    table.addRow(std::move(cells));
  }
  return table.render();
}

}  // namespace

int runList(Context& context) {
  const Options& options = context.options;
  // JSON entries carry the details whatever the options, so --json needs the same reading as
  // --long.
  const bool withDetails = options.longListing || context.reporter.json();
  // Declared before the snapshot, so that the snapshot is destroyed first and does not outlive the
  // communicator it was made from.
  Database database;
  std::vector<Listed> list;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  // The products and their details from one state of the file.
  const VEKWrapper::ReadSnapshot snapshot(database.communicator());
  if (snapshot.result() != VEKDB_OK) {
    return context.reporter.fail(snapshot.result(), "cannot read " + database.path());
  }
  if (options.all || options.longListing) {
    // One read of every product and reference, whatever their number; --long without --all
    // keeps the top-level ones, by the listing's own rule.
    if (!readInstalled(context, database, list, status)) return status;
    if (!options.all) {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [](const Listed& each) { return !each.topLevel; }),
                 list.end());
    }
  } else {
    // What the library itself lists, in its order.
    std::vector<ProductRow> products;
    const int32_t result = database.topLevel(products);
    if (result != VEKDB_OK) return context.reporter.fail(result, "cannot list the products");
    // This query gives top-level products only, so the flag is set without consulting the graph.
    for (ProductRow& row : products) list.push_back({std::move(row), true, {}, false});
  }
  // Runs after the filter above, so install directories are looked up on the disk only for entries
  // that will be listed.
  if (withDetails && !addDetails(context, database, list, status)) return status;
  if (!options.unsorted) sortListed(list);

  // Comes before the test for an empty list, so that a script still gets a document, with an empty
  // "products" array.
  if (context.reporter.json()) {
    context.reporter.printJson(Json{{"products", listedJson(list)}});
    return kExitOk;
  }
  if (list.empty()) {
    context.reporter.print(options.all ? "No installed products.\n" : "No top-level products.\n");
    return kExitOk;
  }
  // The TOP-LEVEL column is shown only with --all, since without it every row would say "yes".
  context.reporter.print(listedTable(list, options.all, options.longListing, options.longListing));
  return kExitOk;
}

// Needs at least one argument, the text to look for. It is matched anywhere in the code, version
// or name, so "2" finds version "12.0", and an empty text finds every installed product.
int runFind(Context& context) {
  const std::string& text = context.options.arguments[0];
  Database database;
  std::vector<Listed> installed;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  const VEKWrapper::ReadSnapshot snapshot(database.communicator());
  if (snapshot.result() != VEKDB_OK) {
    return context.reporter.fail(snapshot.result(), "cannot read " + database.path());
  }
  // The details are read for every installed product before the search, because the name is one of
  // the texts searched. If the first read fails, the second is not tried, and `status` holds the
  // exit status of the failure reported.
  if (!readInstalled(context, database, installed, status) ||
      !addDetails(context, database, installed, status)) {
    return status;
  }
  std::vector<Listed> found;
  std::copy_if(installed.begin(), installed.end(), std::back_inserter(found),
               [&](const Listed& each) {
                 // The name takes part only when one is recorded; code and version are tried
                 // first.
                 return containsIgnoringCase(each.row.product.sapCode, text) ||
                        containsIgnoringCase(each.row.product.version, text) ||
                        (each.details.name && containsIgnoringCase(*each.details.name, text));
               });
  sortListed(found);

  if (context.reporter.json()) {
    context.reporter.printJson(Json{{"text", text}, {"products", listedJson(found)}});
    return kExitOk;
  }
  if (found.empty()) {
    context.reporter.print("No installed product's code, version or name contains '" +
                           displayText(text) + "'.\n");
    return kExitOk;
  }
  context.reporter.print(listedTable(found, true, true, false));
  return kExitOk;
}

}  // namespace vekdb_tool
