// What why prints: the top-level products that keep a product, then the chains of its users,
// as text for a person or as the JSON document.
#pragma once

#include <string>

#include "Database.h"
#include "Output.h"
#include "inspection/UserChains.h"

namespace vekdb_tool {

using VEKWrapper::Keepers;

// {"product", "topLevel", "keptByTopLevel", "keptBy", "chainCount", "truncated", "chains"}.
Json whyJson(const ReferenceGraph& graph, const Product& product, bool topLevel,
             const Keepers& keepers);

// For a product that something uses: who keeps it, then its chains.
std::string whyText(const ReferenceGraph& graph, ReferenceGraph::Id product,
                    const Keepers& keepers);

}  // namespace vekdb_tool
