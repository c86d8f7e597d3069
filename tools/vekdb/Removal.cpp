/*
 * Runs the steps of a recorded removal and puts their failures into sentences. begin(), remove()
 * and commit() share one pattern: each passes a local core failure to the recorded removal and,
 * when that returns false, converts it through inWords() into the caller's `failure`, which stays
 * untouched on success. abandon() words what the rollback left in the file instead.
 */
#include "Removal.h"

#include "Progress.h"

namespace vekdb_tool {

namespace {

using VEKWrapper::RemovalStep;

std::string rows(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " row" : " rows");
}

}  // namespace

RemovalFailure Removal::inWords(const VEKWrapper::RemovalFailure& failure) const {
  const std::string& path = path_;
  std::string detail;
  switch (failure.step) {
    case RemovalStep::kRecord:
      detail = "cannot record the rows the removal deletes in " + path;
      break;
    case RemovalStep::kRead:
      detail = "cannot read " + path;
      break;
    case RemovalStep::kLock:
      detail = "cannot lock " + path + " for writing";
      break;
    case RemovalStep::kRemove:
      // No words of its own here: the detail stays empty unless the engine left a message, and
      // previewRemoval() then leaves out the colon before it.
      break;
    case RemovalStep::kReadChanges:
      detail = "cannot read " + path + " after the removal";
      break;
    case RemovalStep::kTransactionEnded:
      detail = "something in the file (a trigger?) ended the transaction under the removal";
      break;
    case RemovalStep::kRowStayed:
      detail =
          "its row stayed in " + failure.table + " (something in the file, a trigger?, kept it)";
      break;
    case RemovalStep::kCommit:
      detail = "could not be committed";
      break;
    case RemovalStep::kReadBack:
      detail = "was committed, but " + path + " could not be read back to check it";
      break;
    case RemovalStep::kStillPresent:
      detail = "was committed, but " + rows(failure.rowsStillPresent) +
               " reported deleted are still in " + path;
      break;
  }
  // The engine's own words for the statement that failed: a trigger's RAISE text, "no such
  // table", where the code alone would leave the cause to a guess.
  if (!failure.engineMessage.empty()) {
    // The separator goes in only after a step's own text: "cannot read F" and "no such table" give
    // "cannot read F: no such table", while a kRemove failure gives the engine's message alone.
    detail += (detail.empty() ? "" : ": ") + failure.engineMessage;
  }
  return RemovalFailure{failure.result, detail, failure.product};
}

bool Removal::begin(RemovalFailure& failure) {
  VEKWrapper::RemovalFailure step;
  if (removal_.begin(step)) return true;
  failure = inWords(step);
  return false;
}

bool Removal::remove(const std::vector<Product>& order, RemovalFailure& failure) {
  // Lives until the function returns, so its line is erased before the caller can print the
  // failure. order.front() is evaluated only when there is exactly one product, so an empty order
  // is not dereferenced.
  const ProgressLine progress(order.size() == 1
                                  ? "removing " + productText(order.front())
                                  : "removing " + std::to_string(order.size()) + " products");
  VEKWrapper::RemovalFailure step;
  if (removal_.remove(order, step)) return true;
  failure = inWords(step);
  return false;
}

bool Removal::commit(RemovalFailure& failure) {
  VEKWrapper::RemovalFailure step;
  if (removal_.commit(step)) return true;
  failure = inWords(step);
  return false;
}

std::string Removal::abandon() {
  const VEKWrapper::RemovalLeftover left = removal_.abandon();
  // Tested before the counts are used, since a file that could not be read back gives no basis for
  // saying that nothing was removed.
  if (!left.known) return "what is left in " + path_ + " could not be read back";
  if (left.nothing()) return kNothingWasRemoved;
  // With 2 rows removed and 1 added this gives "yet 2 rows were deleted and 1 row added all the
  // same"; the added part drops out at zero.
  return "yet " + rows(left.removed) + " were deleted" +
         (left.added == 0 ? "" : " and " + rows(left.added) + " added") + " all the same";
}

}  // namespace vekdb_tool
