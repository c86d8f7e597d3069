/*
 * Walks a reference graph depth first and sends a line for the root and for each use it visits to
 * a callback; a null mark means the product's own uses come next. The text and JSON writers take
 * these lines singly and rebuild their place in the tree from the depth, so they must get them in
 * the walk's order. The walker's expanded flags last from one root to the next, while its path
 * flags are cleared as each product is left.
 */
#include "TreeWalk.h"

#include <cstring>
#include <utility>

#include "JsonShapes.h"
#include "Style.h"

namespace vekdb_tool {

namespace {
constexpr const char* kCutMark = "deeper levels left out";
}  // namespace

TreeWalker::TreeWalker(const ReferenceGraph& graph, std::size_t depthLimit)
    : graph_(graph),
      depthLimit_(depthLimit),
      expanded_(graph.size(), 0),
      onPath_(graph.size(), 0) {}

// The order of the tests matters: a product on the current path is already expanded too, so the
// cycle test must come before "seen above". A product at the limit that uses nothing gets no mark,
// since nothing is left out.
const char* TreeWalker::markFor(ReferenceGraph::Id child, std::size_t depth) const {
  if (!graph_.product(child).knownFamily()) return "unknown family";
  if (onPath_[child] != 0) return "cycle";
  if (!graph_.installed(child)) return "missing";
  if (expanded_[child] != 0) return "seen above";
  if (depth >= depthLimit_ && !graph_.uses(child).empty()) return kCutMark;
  return nullptr;
}

// The root skips markFor, so it is expanded even if an earlier root's tree already showed it.
void TreeWalker::walk(ReferenceGraph::Id root, const std::function<void(const TreeLine&)>& emit) {
  const bool cut = depthLimit_ == 0 && !graph_.uses(root).empty();
  emit(TreeLine{root, nullptr, 0, true, cut ? kCutMark : nullptr});
  if (cut) return;
  struct Frame {
    ReferenceGraph::Id product;
    std::size_t next;  // the next of the products it uses to look at
  };
  std::vector<Frame> path{{root, 0}};
  expanded_[root] = 1;
  onPath_[root] = 1;
  while (!path.empty()) {
    Frame& frame = path.back();
    const std::vector<ReferenceGraph::Edge>& uses = graph_.uses(frame.product);
    if (frame.next == uses.size()) {
      // Cleared on the way out, so that a later visit from a sibling branch reads "seen above" and
      // not "cycle".
      onPath_[frame.product] = 0;
      path.pop_back();
      continue;
    }
    const ReferenceGraph::Edge& edge = uses[frame.next++];
    const std::size_t depth = path.size();
    const char* mark = markFor(edge.product, depth);
    emit(TreeLine{edge.product, &edge.type, depth, frame.next == uses.size(), mark});
    if (mark == nullptr) {
      expanded_[edge.product] = 1;
      onPath_[edge.product] = 1;
      // This may move the frames in memory, so `frame` must not be used after it.
      path.push_back({edge.product, 0});
    }
  }
}

void TreeText::add(const TreeLine& line) {
  if (line.depth == 0) {
    prefix_.clear();
  } else {
    // Lengths are stored because the pieces differ in bytes: four spaces take 4, but the bar and
    // its three spaces take 6 in UTF-8.
    prefix_.resize(prefixLengths_[line.depth]);
    text_ += prefix_;
    text_ += line.last ? "└── " : "├── ";
    prefix_ += line.last ? "    " : "│   ";
  }
  text_ += displayText(productText(graph_.referenced(line.product)));
  if (line.mark != nullptr) {
    text_ += "  (";
    const bool damage =
        std::strcmp(line.mark, "cycle") == 0 || std::strcmp(line.mark, "missing") == 0;
    text_ += painted(line.mark, Paint::kMark, colour_ && damage);
    text_ += ")";
  }
  text_ += "\n";
  prefixLengths_.resize(line.depth + 2);
  prefixLengths_[line.depth + 1] = prefix_.size();
}

std::string TreeText::take() { return std::exchange(text_, std::string()); }

TreeJson::TreeJson(const ReferenceGraph& graph)
    : graph_(graph), nodeIds_(graph.size(), ReferenceGraph::kNone) {}

std::size_t TreeJson::nodeFor(ReferenceGraph::Id product) {
  if (nodeIds_[product] != ReferenceGraph::kNone) return nodeIds_[product];
  // The id is also the index in nodes_, which add relies on to set "expanded".
  const std::size_t id = nodes_.size();
  nodeIds_[product] = id;
  Json node{{"id", id}};
  node.update(productJson(graph_.product(product)));
  node["installed"] = graph_.installed(product);
  node["expanded"] = false;
  nodes_.push_back(std::move(node));
  return id;
}

void TreeJson::add(const TreeLine& line) {
  const std::size_t id = nodeFor(line.product);
  const Json mark = line.mark != nullptr ? Json(line.mark) : Json();
  // Cuts the path back to the line's ancestors: at depth 2 the root and the parent stay, so back()
  // is the parent.
  path_.resize(line.depth);
  if (line.depth == 0) {
    roots_.push_back(Json{{"id", id}, {"mark", mark}});
  } else {
    edges_.push_back(Json{{"from", path_.back()},
                          {"to", id},
                          {"type", line.type != nullptr ? *line.type : ""},
                          {"mark", mark}});
  }
  if (line.mark == nullptr) {
    nodes_[id]["expanded"] = true;
    path_.push_back(id);
  }
}

Json TreeJson::finish() {
  return Json{{"roots", std::exchange(roots_, Json::array())},
              {"nodes", std::exchange(nodes_, Json::array())},
              {"edges", std::exchange(edges_, Json::array())}};
}

}  // namespace vekdb_tool
