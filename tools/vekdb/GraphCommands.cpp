// tree, why and orphans: the reference graph, read once and walked in memory.
#include "Commands.h"
#include "Database.h"
#include "OrphanList.h"
#include "ProductArguments.h"
#include "TreeWalk.h"
#include "WhyReport.h"

namespace vekdb_tool {

namespace {

// tree shows this many levels unless --depth says otherwise: a long chain prints indentation
// that grows with the square of its length, and real installations nest a handful of levels.
constexpr std::size_t kDefaultTreeDepth = 500;
// why's chains hold this many users at most: the keepers above them already say where they
// lead, and a chain of thousands is no longer read.
constexpr std::size_t kMaxChainLength = 500;
// why lists this many chains unless --all-chains: the shortest answer the question, and every
// keeper is named above them.
constexpr std::size_t kShownChains = 10;

std::string displayProduct(const Product& product) { return displayText(productText(product)); }

bool loadGraph(Context& context, Database& database, ReferenceGraph& graph,
               const std::string& failure, int& status) {
  const int32_t result = database.loadGraph(graph);
  if (result == VEKDB_OK) return true;
  status = context.reporter.fail(result, failure);
  return false;
}

// The product the arguments name, which must be installed; false after reporting that it is not.
bool installedProduct(Context& context, const ReferenceGraph& graph, const Product& product,
                      ReferenceGraph::Id& id, int& status) {
  id = graph.find(product);
  if (id != ReferenceGraph::kNone && graph.installed(id)) return true;
  status = context.reporter.fail(VEKDB_NOT_FOUND, "no product " + productText(product));
  return false;
}

}  // namespace

int runTree(Context& context) {
  Database database;
  ReferenceGraph graph;
  int status = kExitOk;
  ProductPattern pattern;
  Product only;
  const std::size_t words = context.options.arguments.size();
  const bool oneProduct = words > 0;
  if ((oneProduct &&
       !productPattern(context, 0, words, pattern, status, Families::kAnyStoredText)) ||
      !openDatabase(context, database, false, status) ||
      (oneProduct &&
       !resolveProduct(context, database, pattern, only, status, Families::kAnyStoredText)) ||
      !loadGraph(context, database, graph, "cannot read the products and their references",
                 status)) {
    return status;
  }
  std::vector<ReferenceGraph::Id> roots;
  if (oneProduct) {
    ReferenceGraph::Id id = ReferenceGraph::kNone;
    if (!installedProduct(context, graph, only, id, status)) return status;
    roots.push_back(id);
  } else {
    roots = graph.topLevel();
  }

  const std::size_t depthLimit = context.options.treeDepth.value_or(kDefaultTreeDepth);
  TreeWalker walker(graph, depthLimit);
  if (context.reporter.json()) {
    TreeJson tree(graph);
    for (const ReferenceGraph::Id root : roots) {
      walker.walk(root, [&](const TreeLine& line) { tree.add(line); });
    }
    Json document{{"depth", depthLimit}};
    document.update(tree.finish());
    context.reporter.printJson(document);
    return kExitOk;
  }
  if (roots.empty()) {
    context.reporter.print("No top-level products.\n");
    return kExitOk;
  }
  // Each product's tree goes out as soon as it is complete, so that a reader of the first lines
  // (tree | head) has them at once.
  TreeText text(graph, context.reporter.colour());
  for (const ReferenceGraph::Id root : roots) {
    walker.walk(root, [&](const TreeLine& line) { text.add(line); });
    context.reporter.print(text.take());
  }
  return kExitOk;
}

int runWhy(Context& context) {
  Database database;
  ReferenceGraph graph;
  int status = kExitOk;
  ProductPattern pattern;
  Product product;
  ReferenceGraph::Id id = ReferenceGraph::kNone;
  if (!productPattern(context, 0, context.options.arguments.size(), pattern, status,
                      Families::kAnyStoredText) ||
      !openDatabase(context, database, false, status) ||
      !resolveProduct(context, database, pattern, product, status, Families::kAnyStoredText) ||
      !loadGraph(context, database, graph, "cannot read the users of " + productText(product),
                 status) ||
      !installedProduct(context, graph, product, id, status)) {
    return status;
  }
  const bool topLevel = graph.users(id).empty();
  const Keepers keepers = VEKWrapper::keepersOf(graph, id, kMaxChainLength,
                                                context.options.allChains ? 0 : kShownChains);
  if (context.reporter.json()) {
    context.reporter.printJson(whyJson(graph, product, topLevel, keepers));
    return kExitOk;
  }
  context.reporter.print(topLevel ? displayProduct(product) +
                                        " is a top-level product: nothing uses it.\n"
                                  : whyText(graph, id, keepers));
  return kExitOk;
}

int runOrphans(Context& context) {
  Database database;
  ReferenceGraph graph;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status) ||
      !loadGraph(context, database, graph, "cannot read the products", status)) {
    return status;
  }
  const std::vector<ReferenceGraph::Id> orphans = graph.orphans();

  if (context.reporter.json()) {
    context.reporter.printJson(Json{{"orphans", orphansJson(graph, orphans)}});
    return kExitOk;
  }
  if (orphans.empty()) {
    context.reporter.print(
        "No orphans: every installed product is reached from a top-level "
        "product.\n");
    return kExitOk;
  }
  Table table({"CODE", "VERSION", "FAMILY", "STATUS", "USED BY"});
  for (const ReferenceGraph::Id id : orphans) {
    std::string users;
    for (const ReferenceGraph::Edge& user : orphanUsers(graph, id)) {
      users += (users.empty() ? "" : ", ") + productText(graph.referenced(user.product));
    }
    const Product& product = graph.product(id);
    if (!product.knownFamily()) users = "(family text names no family)";
    if (graph.heldByUnremovable(id)) users += " (" + keptReason(graph, id) + ")";
    table.addRow({product.sapCode, product.version, product.familyText, graph.status(id),
                  users.empty() ? "-" : users});
  }
  context.reporter.print(table.render());
  return kExitOk;
}

}  // namespace vekdb_tool
