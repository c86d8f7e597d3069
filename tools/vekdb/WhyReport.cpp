/*
 * Turns the keepers found for a product into a JSON document or into text, looking up each product
 * id in the graph. Both forms give the top-level keepers first and then the chains, and both
 * compare the number of chains held with the full count to tell whether some were left out. The
 * text passes product names through displayText, while the JSON takes its product fields from
 * productJson.
 */
#include "WhyReport.h"

#include "JsonShapes.h"

namespace vekdb_tool {

namespace {

std::string displayProduct(const Product& product) { return displayText(productText(product)); }

// Zero takes the plural as well, as in "0 chains".
std::string counted(std::size_t number, const char* one, const char* many) {
  return std::to_string(number) + " " + (number == 1 ? one : many);
}

// A step of a chain: a product that is used, or uses, without being installed says so.
std::string stepText(const ReferenceGraph& graph, const VEKWrapper::UserChain& chain,
                     std::size_t step) {
  const ReferenceGraph::Id id = chain.steps[step];
  const bool last = step + 1 == chain.steps.size();
  std::string text = displayProduct(graph.referenced(id));
  // A last step whose chain is marked "not installed" goes without the note, because whyText
  // prints that mark right after it.
  if (!graph.installed(id) && !(last && std::string(chain.mark) == "not installed")) {
    text += " (not installed)";
  }
  return text;
}

}  // namespace

// `topLevel` is about the product itself and is passed on as given, whereas "keptByTopLevel" is
// worked out from the keepers.
Json whyJson(const ReferenceGraph& graph, const Product& product, bool topLevel,
             const Keepers& keepers) {
  Json keptBy = Json::array();
  for (const ReferenceGraph::Id id : keepers.topLevel)
    keptBy.push_back(productJson(graph.product(id)));
  Json chains = Json::array();
  for (const VEKWrapper::UserChain& chain : keepers.chains) {
    Json steps = Json::array();
    for (const ReferenceGraph::Id step : chain.steps) {
      Json entry = productJson(graph.product(step));
      entry["installed"] = graph.installed(step);
      steps.push_back(std::move(entry));
    }
    chains.push_back(Json{{"steps", std::move(steps)}, {"mark", chain.mark}});
  }
  return Json{{"product", productJson(product)},
              {"topLevel", topLevel},
              {"keptByTopLevel", !keepers.topLevel.empty()},
              {"keptBy", std::move(keptBy)},
              {"chainCount", keepers.chainCount},
              {"truncated", keepers.chains.size() < keepers.chainCount},
              {"chains", std::move(chains)}};
}

std::string whyText(const ReferenceGraph& graph, ReferenceGraph::Id product,
                    const Keepers& keepers) {
  const std::string name = displayProduct(graph.product(product));
  std::string out;
  if (keepers.topLevel.empty()) {
    out = "No top-level product keeps " + name +
          (graph.product(product).knownFamily()
               ? ": it stays only through the chains below (see vekdb orphans).\n"
               : ": its family text names no family, which no reference the library follows "
                 "leads into (see vekdb orphans).\n");
  } else {
    out = name + " is kept by " +
          counted(keepers.topLevel.size(), "top-level product", "top-level products") + ":\n";
    for (const ReferenceGraph::Id id : keepers.topLevel) {
      out += "  " + displayProduct(graph.product(id)) + "\n";
    }
  }
  const std::size_t shown = keepers.chains.size();
  // With 12 chains counted and 5 held, this reads "12 chains, the 5 shortest:" and the closing
  // line says "... 7 more chains".
  out += "It is used along " + counted(keepers.chainCount, "chain", "chains") +
         (shown < keepers.chainCount ? ", the " + std::to_string(shown) + " shortest:\n" : ":\n");
  for (const VEKWrapper::UserChain& chain : keepers.chains) {
    // One space here and one before the first step make the indent; steps A, B and C then read "A
    // <-  B  <-  C", followed by the mark.
    std::string line = " ";
    for (std::size_t i = 0; i < chain.steps.size(); ++i) {
      line += (i == 0 ? " " : "  <-  ") + stepText(graph, chain, i);
    }
    out += line + "  (" + chain.mark + ")\n";
  }
  // The test also keeps the subtraction from going below zero, which an unsigned count cannot
  // hold.
  if (shown < keepers.chainCount) {
    out += "  ... " + counted(keepers.chainCount - shown, "more chain", "more chains") +
           " (--all-chains lists them)\n";
  }
  return out;
}

}  // namespace vekdb_tool
