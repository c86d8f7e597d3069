// The removal run on a private copy of the database: the dry run's report and the summary shown
// before the question. The file itself is only read, so that nothing a person declines, and no
// product that is not found, changes it; not even the upgrade that the real removal's writable
// open gives a file of an older layout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "TemporaryFolder.h"
#include "inspection/RemovalEffects.h"
#include "platform/Platform.h"

namespace vekdb_tool {

// The graph of `database` as it stands before the removal, for the removal's effects: the one
// the targets were found in, read in the same transaction, or else read now. False after
// reporting that it could not be read.
bool graphBeforeRemoval(Context& context, Database& database, std::optional<ReferenceGraph>& graph,
                        int& status);

// Finds the products to remove in `database`, inside the removal's transaction, so that what is
// removed is what was looked at: the targets as reported, and the order in which their removals
// run; `graph` is the graph it read to find them, if it read one, so that one answer reads it
// once. False after reporting why nothing can be removed.
using TargetFinder = std::function<bool(Database& database, std::vector<Product>& targets,
                                        std::vector<Product>& order,
                                        std::optional<ReferenceGraph>& graph, int& status)>;

// What remove or autoremove is asked to remove.
struct RemovalRequest {
  TargetFinder findTargets;
  // Names the targets in the headline.
  std::function<std::string(const std::vector<Product>&)> subject;
  // Said, and given as an empty document, when there is nothing to remove; asked once the
  // targets were looked for, so that it can say why there were none.
  std::function<std::string()> nothingToRemove;
};

struct Preview {
  std::vector<Product> targets;  // none: nothing to remove
  std::vector<TableChange> changes;
  // The products that go because others do, and the installed ones left using what goes.
  VEKWrapper::RemovalEffects effects;
  // The layout version that the real removal brings the file up from, when it is older.
  std::optional<int32_t> upgradedFrom;
  // What the path named when the copy was made.
  std::optional<platform::FileIdentity> identity;
};

// Runs the request's removal on a private copy of the file at `path`, made in `folder` (which
// the caller keeps until it has printed the report, so that an interrupted report still removes
// the copy) and brought up to date as the real removal's open would do, and rolls it back.
// `what` names the run in failures ("the dry run", "the preview"). False after reporting why it
// could not run.
bool previewRemoval(Context& context, const RemovalRequest& request, const std::string& path,
                    const std::string& what, TemporaryFolder& folder, Preview& preview,
                    int& status);

}  // namespace vekdb_tool
