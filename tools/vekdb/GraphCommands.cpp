// tree, why and orphans: the reference graph, read once and walked in memory.
#include <cstring>

#include "Commands.h"
#include "Database.h"
#include "OrphanList.h"
#include "ProductArguments.h"
#include "TreeWalk.h"

namespace vekdb_tool {

namespace {

// tree shows this many levels unless --depth says otherwise: a long chain prints indentation
// that grows with the square of its length, and real installations nest a handful of levels.
constexpr std::size_t kDefaultTreeDepth = 500;
// why follows chains of users this far and no further, so that a damaged database cannot
// exhaust the stack of its recursive walk.
constexpr std::size_t kMaxChainLength = 500;
// why stops listing chains after this many; a product used along very many paths is rare, and
// the first chains already answer the question.
constexpr std::size_t kMaxChains = 100;
constexpr const char* kTopLevelMark = "top-level";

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

struct Chain {
  std::vector<ReferenceGraph::Id> steps;
  const char* mark;  // why the chain ends: "top-level", "cycle", "not installed", ...
};

// Collects the chains of users from a product up to the products nothing uses.
class WhyWalker {
 public:
  explicit WhyWalker(const ReferenceGraph& graph) : graph_(graph), onPath_(graph.size(), 0) {}

  bool truncated() const { return truncated_; }
  const std::vector<Chain>& chains() const { return chains_; }

  void walkFrom(ReferenceGraph::Id product) {
    std::vector<ReferenceGraph::Id> path{product};
    onPath_[product] = 1;
    walk(path, graph_.users(product));
  }

 private:
  void walk(std::vector<ReferenceGraph::Id>& path, const std::vector<ReferenceGraph::Edge>& users) {
    for (const ReferenceGraph::Edge& user : users) {
      if (chains_.size() >= kMaxChains) {
        truncated_ = true;
        return;
      }
      const ReferenceGraph::Id next = user.product;
      const char* mark = markFor(next, path.size());
      if (mark != nullptr) {
        chains_.push_back({path, mark});
        chains_.back().steps.push_back(next);
        continue;
      }
      path.push_back(next);
      onPath_[next] = 1;
      walk(path, graph_.users(next));
      onPath_[next] = 0;
      path.pop_back();
    }
  }

  const char* markFor(ReferenceGraph::Id next, std::size_t length) const {
    if (!graph_.product(next).knownFamily()) return "unknown family";
    if (onPath_[next] != 0) return "cycle";
    if (!graph_.installed(next)) return "not installed";
    if (graph_.users(next).empty()) return kTopLevelMark;
    if (length >= kMaxChainLength) return "further users left out";
    return nullptr;
  }

  const ReferenceGraph& graph_;
  std::vector<char> onPath_;
  std::vector<Chain> chains_;
  bool truncated_ = false;
};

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
  const std::vector<ReferenceGraph::Edge>& users = graph.users(id);
  WhyWalker walker(graph);
  walker.walkFrom(id);

  bool keptByTopLevel = false;
  for (const Chain& chain : walker.chains()) {
    keptByTopLevel = keptByTopLevel || std::strcmp(chain.mark, kTopLevelMark) == 0;
  }
  if (context.reporter.json()) {
    Json chains = Json::array();
    for (const Chain& chain : walker.chains()) {
      Json steps = Json::array();
      for (const ReferenceGraph::Id step : chain.steps)
        steps.push_back(productJson(graph.product(step)));
      chains.push_back(Json{{"steps", std::move(steps)}, {"mark", chain.mark}});
    }
    context.reporter.printJson(Json{{"product", productJson(product)},
                                    {"topLevel", users.empty()},
                                    {"keptByTopLevel", keptByTopLevel},
                                    {"truncated", walker.truncated()},
                                    {"chains", chains}});
    return kExitOk;
  }

  std::string out;
  if (users.empty()) {
    out = displayProduct(product) + " is a top-level product: nothing uses it.\n";
  } else {
    out = displayProduct(product) + " is used along " + std::to_string(walker.chains().size()) +
          (walker.chains().size() == 1 ? " chain" : " chains") + ":\n";
    for (const Chain& chain : walker.chains()) {
      std::string line = " ";
      for (std::size_t i = 0; i < chain.steps.size(); ++i) {
        line += (i == 0 ? " " : "  <-  ") + displayProduct(graph.referenced(chain.steps[i]));
      }
      out += line + "  (" + chain.mark + ")\n";
    }
    if (walker.truncated()) out += "  ... (further chains left out)\n";
    if (!keptByTopLevel) {
      out +=
          "No top-level product uses it: it stays only through the chains above "
          "(see vekdb orphans).\n";
    }
  }
  context.reporter.print(out);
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
    if (graph.heldByUnremovable(id)) users += " (kept: a product of no family uses it)";
    table.addRow({product.sapCode, product.version, product.familyText, graph.status(id),
                  users.empty() ? "-" : users});
  }
  context.reporter.print(table.render());
  return kExitOk;
}

}  // namespace vekdb_tool
