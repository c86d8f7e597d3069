// What remove and autoremove print about a removal: a headline, the products that go, the rows
// per table and, with --verbose, every row; or the one JSON document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "inspection/RemovalEffects.h"

namespace vekdb_tool {

enum class ReportStage {
  kDryRun,    // the removal ran on a copy
  kQuestion,  // the removal is about to be asked for
  kRemoved,   // the removal was committed
  kAnswered,  // as kRemoved, after the question showed everything: the headline alone
};

// How many products the changes remove: the rows that went from the product table.
std::size_t removedProductCount(const std::vector<TableChange>& changes);

// "APP 1.0 64Bit", "APP 1.0 64Bit and TOOL 2.0 32Bit", "4 products".
std::string targetsText(const std::vector<Product>& targets);

// "Remove 3 products?", and when the removal leaves installed products using what it removes,
// how many: "Remove 1 product, leaving 2 installed products using what it removes?".
std::string removalQuestion(const std::vector<TableChange>& changes,
                            const VEKWrapper::RemovalEffects& effects);

// Prints the report; the JSON document at kDryRun and kRemoved. `subject` names what goes in
// the headline; `backup` is the path of the backup taken before the removal, when one was (said
// at kRemoved and kAnswered, with how to put it back). False when stdout refused it.
bool printRemovalReport(Context& context, const std::string& subject,
                        const std::vector<Product>& targets,
                        const std::vector<TableChange>& changes,
                        const VEKWrapper::RemovalEffects& effects, ReportStage stage,
                        const std::string& backup = "");

// What a removal does and does not do, and how it is undone, for the question: said in words
// so that nobody takes it for an uninstaller.
std::string removalNote(bool backedUp);

// For a person, at kDryRun and kQuestion: that the removal brings the file at `path` up from
// the older layout `fromVersion` first. False when stdout refused it.
bool printUpgradeNote(Context& context, const std::string& path, int32_t fromVersion,
                      ReportStage stage);

}  // namespace vekdb_tool
