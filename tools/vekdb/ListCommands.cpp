// list and find: installed products, sorted by code, version and family unless asked otherwise,
// each saying whether it is top-level and what its Name is.
#include <algorithm>
#include <map>

#include "Commands.h"
#include "Database.h"
#include "LetterCase.h"
#include "ProductArguments.h"
#include "records/MetaInfoKeys.h"

namespace vekdb_tool {

namespace {

struct Listed {
  ProductRow row;
  bool topLevel = false;
  std::optional<std::string> name;
};

// Every product's Name, or false after reporting the failed read.
bool readNames(Context& context, Database& database, std::map<Product, std::string>& names,
               int& status) {
  const int32_t result =
      database.valuesOfKey(VEKWrapper::kMetaInfoKeyTexts[MetaInfoKeyName], names);
  if (result == VEKDB_OK) return true;
  status = context.reporter.fail(result, "cannot read the products' names");
  return false;
}

void addNames(const std::map<Product, std::string>& names, std::vector<Listed>& list) {
  for (Listed& each : list) {
    const auto name = names.find(each.row.product);
    if (name != names.end()) each.name = name->second;
  }
}

// Every installed product in the order the table gives them, saying which are top-level.
bool readInstalled(Context& context, Database& database, std::vector<Listed>& list, int& status) {
  ReferenceGraph graph;
  const int32_t result = database.loadGraph(graph);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the products and their references");
    return false;
  }
  std::vector<char> topLevel(graph.size(), 0);
  for (const ReferenceGraph::Id id : graph.topLevel()) topLevel[id] = 1;
  for (const ReferenceGraph::Id id : graph.installedProducts()) {
    list.push_back({{graph.product(id), graph.status(id)}, topLevel[id] != 0, std::nullopt});
  }
  return true;
}

void sortListed(std::vector<Listed>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Listed& a, const Listed& b) { return a.row.product < b.row.product; });
}

Json listedJson(const std::vector<Listed>& list) {
  Json products = Json::array();
  for (const Listed& each : list) {
    Json entry = productJson(each.row.product);
    entry["status"] = statusJson(each.row.status);
    entry["topLevel"] = each.topLevel;
    entry["name"] = each.name ? Json(*each.name) : Json();
    products.push_back(std::move(entry));
  }
  return products;
}

std::string listedTable(const std::vector<Listed>& list, bool withTopLevel, bool withName) {
  std::vector<std::string> headers{"CODE", "VERSION", "FAMILY", "STATUS"};
  if (withTopLevel) headers.emplace_back("TOP-LEVEL");
  if (withName) headers.emplace_back("NAME");
  Table table(headers);
  for (const Listed& each : list) {
    const Product& product = each.row.product;
    std::vector<std::string> cells{product.sapCode, product.version, product.familyText,
                                   each.row.status};
    if (withTopLevel) cells.emplace_back(each.topLevel ? "yes" : "no");
    if (withName) cells.push_back(each.name.value_or(""));
    table.addRow(std::move(cells));
  }
  return table.render();
}

}  // namespace

int runList(Context& context) {
  const Options& options = context.options;
  Database database;
  std::map<Product, std::string> names;
  std::vector<Listed> list;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  if (options.all) {
    if (!readInstalled(context, database, list, status)) return status;
  } else {
    // What the library itself lists, in its order.
    std::vector<ProductRow> products;
    const int32_t result = database.topLevel(products);
    if (result != VEKDB_OK) return context.reporter.fail(result, "cannot list the products");
    for (ProductRow& row : products) list.push_back({std::move(row), true, std::nullopt});
  }
  if (!options.unsorted) sortListed(list);

  if (context.reporter.json()) {
    if (!readNames(context, database, names, status)) return status;
    addNames(names, list);
    context.reporter.printJson(Json{{"products", listedJson(list)}});
    return kExitOk;
  }
  if (list.empty()) {
    context.reporter.print(options.all ? "No installed products.\n" : "No top-level products.\n");
    return kExitOk;
  }
  context.reporter.print(listedTable(list, options.all, false));
  return kExitOk;
}

int runFind(Context& context) {
  const std::string& text = context.options.arguments[0];
  Database database;
  std::map<Product, std::string> names;
  std::vector<Listed> installed;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status) ||
      !readInstalled(context, database, installed, status) ||
      !readNames(context, database, names, status)) {
    return status;
  }
  addNames(names, installed);
  std::vector<Listed> found;
  std::copy_if(installed.begin(), installed.end(), std::back_inserter(found),
               [&](const Listed& each) {
                 return containsIgnoringCase(each.row.product.sapCode, text) ||
                        containsIgnoringCase(each.row.product.version, text) ||
                        (each.name && containsIgnoringCase(*each.name, text));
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
  context.reporter.print(listedTable(found, true, true));
  return kExitOk;
}

}  // namespace vekdb_tool
