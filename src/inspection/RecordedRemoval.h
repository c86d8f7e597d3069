// The library's removal of some products inside one write transaction, with the record of the
// rows it deleted and wrote and the checks that the record is what the file holds: before the
// commit, that the transaction is still the engine's and every target's row is gone; after it,
// that the rows reported deleted are gone, read back by those rows alone, not every table. A
// removal that another program's trigger cut short, undid or ended is a failure, and every failure
// says where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspection/ProductText.h"
#include "inspection/RemovalRecord.h"
#include "vekdb.h"

namespace VEKWrapper {

class Transaction;

// Where a removal stopped.
enum class RemovalStep {
  kRecord,            // the record could not be started
  kLock,              // the write lock was refused
  kRead,              // a target's row could not be read before its removal
  kRemove,            // the library's removal of a target failed
  kReadChanges,       // the record or the row counts could not be read after the removal
  kTransactionEnded,  // something in the file ended the transaction under the removal
  kRowStayed,         // a target's row is still there after its removal
  kCommit,            // the commit failed
  kReadBack,          // the file could not be read back after the commit
  kStillPresent,      // rows reported deleted are there after the commit
};

struct RemovalFailure {
  RemovalStep step = RemovalStep::kRecord;
  int32_t result = VEKDB_OK;
  std::optional<Product> product;    // the target the step failed on, when it was one's
  std::string table;                 // kRowStayed
  std::size_t rowsStillPresent = 0;  // kStillPresent: how many rows reported deleted are there
  // The engine's message for the statement that failed, when one did and gave a message.
  std::string engineMessage;
};

// What a rolled-back removal left in the file: nothing, or the rows that statements run after
// something ended the transaction deleted or wrote all the same; `known` is false when that
// could not be read.
struct RemovalLeftover {
  bool known = true;
  std::size_t removed = 0;
  std::size_t added = 0;

  bool nothing() const { return known && removed == 0 && added == 0; }
};

class RecordedRemoval {
 public:
  explicit RecordedRemoval(VEKDBCommunicator& communicator);
  // Rolls back what is not committed.
  ~RecordedRemoval();
  RecordedRemoval(const RecordedRemoval&) = delete;
  RecordedRemoval& operator=(const RecordedRemoval&) = delete;

  // Starts the record and takes the write lock, so that a busy or unwritable file is reported
  // before anything is read or deleted, and the record holds no other writer's changes.
  [[nodiscard]] bool begin(RemovalFailure& failure);

  // Runs the library's removal of each product in `order` (see removalOrder) and checks it
  // inside the transaction. A product that an earlier one took along is gone already, and the
  // library is not asked about it again.
  [[nodiscard]] bool remove(const std::vector<Product>& order, RemovalFailure& failure);
  // What remove() recorded.
  const std::vector<TableChange>& changes() const { return changes_; }

  // Commits, then reads back the rows reported deleted, and only those: each must be gone.
  [[nodiscard]] bool commit(RemovalFailure& failure);
  bool committed() const { return committed_; }
  // After the commit, the changes as far as the read-back confirms them: the rows it found gone,
  // and the rows that appeared; all of the transaction's changes when the file could not be read
  // back (the failure says so).
  const std::vector<TableChange>& confirmedChanges() const { return confirmed_; }

  // Rolls back, and says what the file holds afterwards.
  RemovalLeftover abandon();

 private:
  RemovalFailure failed(RemovalStep step, int32_t result,
                        const std::optional<Product>& product = std::nullopt) const;
  RemovalFailure refused(RemovalStep step,
                         const std::optional<Product>& product = std::nullopt) const;

  VEKDBCommunicator& communicator_;
  RemovalRecord record_;
  std::unique_ptr<Transaction> transaction_;
  std::vector<TableChange> changes_;
  std::vector<TableChange> confirmed_;
  bool committed_ = false;
};

}  // namespace VEKWrapper
