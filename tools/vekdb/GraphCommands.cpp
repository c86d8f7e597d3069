// tree, why and orphans: the reference graph, read through the library's reference queries.
#include <algorithm>
#include <set>

#include "Commands.h"

namespace vekdb_tool {

namespace {

// Deeper chains are cut off rather than followed, so that a damaged database cannot exhaust
// the stack; real installations nest a handful of levels.
constexpr int kMaxTreeDepth = 500;
// why stops listing chains after this many; a product used along very many paths is rare, and
// the first chains already answer the question.
constexpr std::size_t kMaxChains = 100;

std::string displayProduct(const Product& product) { return displayText(productText(product)); }

// Walks the products a product uses, depth first, each product expanded once.
class TreeWalker {
 public:
  explicit TreeWalker(Database& database) : database_(database) {}

  int32_t result() const { return result_; }
  const std::string& text() const { return text_; }

  Json walkRoot(const Product& root) {
    text_ += displayProduct(root) + "\n";
    std::vector<Product> path;
    return walk(root, "", "", path, 0);
  }

 private:
  Json walk(const Product& product, const std::string& type, const std::string& prefix,
            std::vector<Product>& path, int depth) {
    Json node = productJson(product);
    if (!type.empty()) node["type"] = type;
    seen_.insert(product);
    path.push_back(product);
    std::vector<Reference> used;
    if (result_ == VEKDB_OK) result_ = database_.uses(product, used);
    Json children = Json::array();
    for (std::size_t i = 0; i < used.size() && result_ == VEKDB_OK; ++i) {
      const Product& child = used[i].product;
      const bool last = i + 1 == used.size();
      const char* mark = nullptr;
      bool installed = false;
      if (!child.knownFamily()) {
        mark = "unknown family";
      } else if (std::find(path.begin(), path.end(), child) != path.end()) {
        mark = "cycle";
      } else if ((result_ = database_.isInstalled(child, installed)) != VEKDB_OK) {
        break;
      } else if (!installed) {
        mark = "missing";
      } else if (seen_.count(child) != 0) {
        mark = "seen above";
      } else if (depth + 1 >= kMaxTreeDepth) {
        mark = "deeper levels left out";
      }
      text_ += prefix + (last ? "└── " : "├── ") + displayProduct(child);
      if (mark != nullptr) {
        text_ += std::string("  (") + mark + ")\n";
        Json leaf = productJson(child);
        leaf["type"] = used[i].type;
        leaf["mark"] = mark;
        children.push_back(std::move(leaf));
        continue;
      }
      text_ += "\n";
      children.push_back(
          walk(child, used[i].type, prefix + (last ? "    " : "│   "), path, depth + 1));
    }
    path.pop_back();
    node["uses"] = std::move(children);
    return node;
  }

  Database& database_;
  std::set<Product> seen_;
  int32_t result_ = VEKDB_OK;
  std::string text_;
};

struct ChainStep {
  Product product;
  std::string mark;  // at the chain's end: "top-level", "cycle", "not installed", ...
};
using Chain = std::vector<ChainStep>;

// Collects the chains of users from a product up to the products nothing uses.
class WhyWalker {
 public:
  explicit WhyWalker(Database& database) : database_(database) {}

  int32_t result() const { return result_; }
  bool truncated() const { return truncated_; }
  std::vector<Chain>& chains() { return chains_; }

  void walk(std::vector<Product>& path, const std::vector<Reference>& users) {
    for (const Reference& user : users) {
      if (result_ != VEKDB_OK) return;
      if (chains_.size() >= kMaxChains) {
        truncated_ = true;
        return;
      }
      const Product& next = user.product;
      bool installed = false;
      std::vector<Reference> nextUsers;
      std::string mark;
      if (!next.knownFamily()) {
        mark = "unknown family";
      } else if (std::find(path.begin(), path.end(), next) != path.end()) {
        mark = "cycle";
        // NOLINTNEXTLINE(bugprone-branch-clone): each failed lookup ends the walk the same way
      } else if ((result_ = database_.isInstalled(next, installed)) != VEKDB_OK) {
        return;
      } else if (!installed) {
        mark = "not installed";
      } else if ((result_ = database_.usedBy(next, nextUsers)) != VEKDB_OK) {
        return;
      } else if (nextUsers.empty()) {
        mark = "top-level";
      } else if (path.size() >= static_cast<std::size_t>(kMaxTreeDepth)) {
        mark = "further users left out";
      }
      if (!mark.empty()) {
        Chain chain;
        for (const Product& step : path) chain.push_back({step, ""});
        chain.push_back({next, mark});
        chains_.push_back(std::move(chain));
        continue;
      }
      path.push_back(next);
      walk(path, nextUsers);
      path.pop_back();
    }
  }

 private:
  Database& database_;
  std::vector<Chain> chains_;
  bool truncated_ = false;
  int32_t result_ = VEKDB_OK;
};

}  // namespace

int runTree(Context& context) {
  Database database;
  int status = kExitOk;
  Product only;
  const bool oneProduct = !context.options.arguments.empty();
  if (oneProduct && !productArgument(context, 0, only, status)) return status;
  if (!openDatabase(context, database, false, status)) return status;

  std::vector<Product> roots;
  if (oneProduct) {
    if (!requireInstalled(context, database, only, status)) return status;
    roots.push_back(only);
  } else {
    std::vector<ProductRow> topLevel;
    const int32_t result = database.topLevel(topLevel);
    if (result != VEKDB_OK) return context.reporter.fail(result, "cannot list the products");
    for (const ProductRow& row : topLevel) roots.push_back(row.product);
  }

  TreeWalker walker(database);
  Json trees = Json::array();
  for (const Product& root : roots) {
    trees.push_back(walker.walkRoot(root));
    if (walker.result() != VEKDB_OK) {
      return context.reporter.fail(walker.result(),
                                   "cannot read the references of " + productText(root));
    }
  }
  if (context.reporter.json()) {
    context.reporter.printJson(Json{{"roots", trees}});
  } else {
    context.reporter.print(roots.empty() ? "No top-level products.\n" : walker.text());
  }
  return kExitOk;
}

int runWhy(Context& context) {
  Database database;
  int status = kExitOk;
  Product product;
  if (!productArgument(context, 0, product, status) ||
      !openDatabase(context, database, false, status) ||
      !requireInstalled(context, database, product, status)) {
    return status;
  }
  std::vector<Reference> users;
  int32_t result = database.usedBy(product, users);
  WhyWalker walker(database);
  std::vector<Product> path{product};
  if (result == VEKDB_OK) {
    walker.walk(path, users);
    result = walker.result();
  }
  if (result != VEKDB_OK) {
    return context.reporter.fail(result, "cannot read the users of " + productText(product));
  }

  bool keptByTopLevel = false;
  for (const Chain& chain : walker.chains()) {
    keptByTopLevel = keptByTopLevel || chain.back().mark == "top-level";
  }
  if (context.reporter.json()) {
    Json chains = Json::array();
    for (const Chain& chain : walker.chains()) {
      Json steps = Json::array();
      for (const ChainStep& step : chain) {
        Json entry = productJson(step.product);
        if (!step.mark.empty()) entry["mark"] = step.mark;
        steps.push_back(std::move(entry));
      }
      chains.push_back(std::move(steps));
    }
    context.reporter.printJson(Json{{"product", productJson(product)},
                                    {"topLevel", users.empty()},
                                    {"keptByTopLevel", keptByTopLevel},
                                    {"chains", chains},
                                    {"truncated", walker.truncated()}});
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
      for (std::size_t i = 0; i < chain.size(); ++i) {
        line += (i == 0 ? " " : "  <-  ") + displayProduct(chain[i].product);
      }
      out += line + "  (" + chain.back().mark + ")\n";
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
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  std::vector<ProductRow> installed;
  std::vector<ProductRow> topLevel;
  int32_t result = database.installedProducts(installed);
  if (result == VEKDB_OK) result = database.topLevel(topLevel);

  // Everything the top-level products reach, following the recorded references.
  std::set<Product> reached;
  std::vector<Product> pending;
  for (const ProductRow& row : topLevel) {
    if (reached.insert(row.product).second) pending.push_back(row.product);
  }
  while (result == VEKDB_OK && !pending.empty()) {
    const Product product = pending.back();
    pending.pop_back();
    std::vector<Reference> used;
    result = database.uses(product, used);
    for (const Reference& reference : used) {
      if (reference.product.knownFamily() && reached.insert(reference.product).second) {
        pending.push_back(reference.product);
      }
    }
  }
  struct Orphan {
    ProductRow row;
    std::vector<Reference> users;
  };
  std::vector<Orphan> orphans;
  for (const ProductRow& row : installed) {
    if (result != VEKDB_OK) break;
    if (reached.count(row.product) != 0) continue;
    Orphan orphan{row, {}};
    if (row.product.knownFamily()) result = database.usedBy(row.product, orphan.users);
    orphans.push_back(std::move(orphan));
  }
  if (result != VEKDB_OK) return context.reporter.fail(result, "cannot read the products");

  if (context.reporter.json()) {
    Json list = Json::array();
    for (const Orphan& orphan : orphans) {
      Json entry = productJson(orphan.row.product);
      entry["status"] = orphan.row.status;
      Json users = Json::array();
      for (const Reference& user : orphan.users) users.push_back(productJson(user.product));
      entry["usedBy"] = std::move(users);
      list.push_back(std::move(entry));
    }
    context.reporter.printJson(Json{{"orphans", list}});
    return kExitOk;
  }
  if (orphans.empty()) {
    context.reporter.print(
        "No orphans: every installed product is reached from a top-level "
        "product.\n");
    return kExitOk;
  }
  Table table({"CODE", "VERSION", "FAMILY", "STATUS", "USED BY"});
  for (const Orphan& orphan : orphans) {
    std::string users;
    for (const Reference& user : orphan.users) {
      users += (users.empty() ? "" : ", ") + productText(user.product);
    }
    if (!orphan.row.product.knownFamily()) users = "(family text names no family)";
    const Product& product = orphan.row.product;
    table.addRow({product.sapCode, product.version, product.familyText, orphan.row.status,
                  users.empty() ? "-" : users});
  }
  context.reporter.print(table.render());
  return kExitOk;
}

}  // namespace vekdb_tool
