// The tree of what products use: a depth-first walk over the graph that decides each line and
// its mark, and the two ways of writing the lines out, as text for a person and as JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Database.h"
#include "Output.h"

namespace vekdb_tool {

// One line of a tree.
struct TreeLine {
  ReferenceGraph::Id product;
  const std::string* type;  // the reference row's Type; null for the root
  std::size_t depth;        // 0 for the root
  bool last;                // the last product its parent uses
  const char* mark;         // why the line is not expanded below; null when it is
};

// Each product is expanded once across all the roots a walker is given; later visits say "seen
// above". The walk keeps its own stack, so a chain of any length walks in constant stack.
class TreeWalker {
 public:
  // Products deeper than `depthLimit` levels below a root are not shown; a product at the limit
  // that uses others says "deeper levels left out".
  TreeWalker(const ReferenceGraph& graph, std::size_t depthLimit);

  // Hands every line under `root`, the root first, to `emit` in the order they are printed.
  void walk(ReferenceGraph::Id root, const std::function<void(const TreeLine&)>& emit);

 private:
  const char* markFor(ReferenceGraph::Id child, std::size_t depth) const;

  const ReferenceGraph& graph_;
  std::size_t depthLimit_;
  std::vector<char> expanded_;
  std::vector<char> onPath_;
};

// The lines as text: "├── " or "└── " before each product, "│   " below one with later
// siblings, the mark in parentheses after it.
class TreeText {
 public:
  // `colour` paints the marks of damage ("cycle", "missing").
  TreeText(const ReferenceGraph& graph, bool colour) : graph_(graph), colour_(colour) {}
  void add(const TreeLine& line);
  // The text added since the last take.
  std::string take();

 private:
  const ReferenceGraph& graph_;
  bool colour_;
  std::string text_;
  std::string prefix_;
  std::vector<std::size_t> prefixLengths_;  // of the prefix at each depth on the current path
};

// The lines as flat JSON, so that a chain of any length nests no deeper than a short one: every
// product once in "nodes", numbered in the order it first appears; every line below a root an
// entry of "edges" from the product it hangs under, with the line's mark, in printed order.
class TreeJson {
 public:
  explicit TreeJson(const ReferenceGraph& graph);
  void add(const TreeLine& line);
  // {"roots", "nodes", "edges"}.
  Json finish();

 private:
  std::size_t nodeFor(ReferenceGraph::Id product);

  const ReferenceGraph& graph_;
  std::vector<std::size_t> nodeIds_;  // by graph id; kNone until the product appears
  std::vector<std::size_t> path_;     // the node ids of the expanded products above the line
  Json roots_ = Json::array();
  Json nodes_ = Json::array();
  Json edges_ = Json::array();
};

}  // namespace vekdb_tool
