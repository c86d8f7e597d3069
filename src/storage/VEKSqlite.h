// The connection to the installation database: opens and closes the file, runs SQL text with
// bounded busy retries, keeps the engine's code of its last call, creates or upgrades the
// schema, and turns column maps into statements. Storage operations return true on success and
// leave the engine's result code in lastResult().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "storage/ColumnConditions.h"
#include "storage/ColumnMap.h"
#include "storage/ResultRows.h"
#include "storage/RowHandlers.h"
#include "util/BusyObserver.h"

struct sqlite3;

namespace VAVORadid {
class LogSink;
}

namespace VEKWrapper {

// One statement's or copy's retries while the database is busy, told to an observer, if any.
class BusyWait {
 public:
  explicit BusyWait(BusyObserver* observer);
  ~BusyWait();  // tells the observer that the wait is over, when there was one
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

  // Called before each attempt after the first.
  void retrying();

 private:
  BusyObserver* observer_;
  std::chrono::steady_clock::time_point start_;
  bool waited_ = false;
};

class VEKSqlite {
 public:
  // Attempts per statement while the database is busy; each attempt already waits up to the
  // busy timeout, so a statement gives up after about six seconds.
  static constexpr int kStatementAttempts = 6;
  // Attempts to close while statements are still active, and the pause between them.
  static constexpr int kCloseAttempts = 6;
  static constexpr uint32_t kClosePauseMilliseconds = 500;
  static constexpr int kBusyTimeoutMilliseconds = 1000;

  VEKSqlite() = default;
  ~VEKSqlite();
  VEKSqlite(const VEKSqlite&) = delete;
  VEKSqlite& operator=(const VEKSqlite&) = delete;

  // Opens the file (read-write, creating it, when `writable`; read-only otherwise) and brings
  // its schema up to date. True when the file is open and current. Call only while closed.
  [[nodiscard]] bool initWithDBPath(const char* path, bool writable);

  // The tool's hold on the file (HeldFile.cpp, in the static core only), for a change it has
  // shown and been asked for: from holdFile() on, this connection keeps the file's exclusive lock
  // across its own transactions until releaseFile() or the close, so that no other connection
  // reads or writes the file between the tool's last look at it and its change. Taking the lock
  // waits out another program's as a statement does; no transaction may be open.
  [[nodiscard]] bool holdFile();
  bool releaseFile();
  // The writable open of initWithDBPath, but held (holdFile) before the schema step, which has not
  // run yet: the file can be compared with what was shown before an upgrade changes it. Then
  // runSchemaStep() upgrades it, still held. Call only while closed.
  [[nodiscard]] bool openHeld(const char* path);
  // The second half of initWithDBPath: the schema created, upgraded or found current.
  [[nodiscard]] bool runSchemaStep();

  // True when no connection is held afterwards. Deletes the file if this connection created it,
  // the path still names that very file, and it holds nothing but what this connection put
  // there.
  bool closeDB();

  // Runs one or more statements; `rowHandler` (may be null) is called per result row.
  [[nodiscard]] bool executeQuery(const char* sql, RowHandler rowHandler, void* handlerArgument);

  // Column-map statements.
  [[nodiscard]] bool insertOrReplaceRecordWithMapIntoTable(const char* table,
                                                           const ColumnMap& values);
  [[nodiscard]] bool deleteRecordWithMapFromTable(const ColumnMap& conditions, const char* table);
  [[nodiscard]] bool getMapValuesWithMapInTable(const ColumnMap& conditions, ColumnMap& values);
  [[nodiscard]] bool getRowsWithMapInTable(const ColumnMap& conditions, const char* table,
                                           ResultRows& rows);

  // The same select and delete for conditions held as borrowed texts: the same statement
  // texts, results and reports, without a map to build per call.
  [[nodiscard]] bool getRowsWithConditionsInTable(const ColumnConditions& conditions,
                                                  const char* table, ResultRows& rows);
  [[nodiscard]] bool deleteRecordWithConditionsFromTable(const ColumnConditions& conditions,
                                                         const char* table);
  // The select of getRowsWithConditionsInTable for the given columns, each row going to
  // `rowHandler`: for a caller that needs no copy of the rows.
  [[nodiscard]] bool selectWithConditions(const ColumnConditions& conditions, const char* table,
                                          const char* const* columns, std::size_t columnCount,
                                          RowHandler rowHandler, void* handlerArgument);

  // The two copies are the tool's alone: DatabaseCopy.cpp is built into the static core, never
  // into the shared library or the DLL.
  // A consistent copy of the open database, every table and row as one state of the file, into
  // the file at `destinationPath` (created when missing, its content replaced). Waits out a
  // writer elsewhere as a statement does.
  [[nodiscard]] bool copyTo(const char* destinationPath);
  // The same for the database file at `sourcePath`, read without the schema step: for a file
  // that a read-only open refuses because its layout is older than the current one. Anything
  // but a regular file is refused. `engineResult`, when given, receives the engine's code.
  [[nodiscard]] static bool copyFile(const char* sourcePath, const char* destinationPath,
                                     int32_t* engineResult = nullptr);
  // The other way round: the content of the database file at `sourcePath` (read as it stands,
  // whatever its layout) in the place of the open database's, page by page through the engine
  // in one write transaction of this connection, so that other connections to the file stay
  // valid and see the old content or the new, never part of either. Anything but a regular
  // file is refused.
  [[nodiscard]] bool copyFrom(const char* sourcePath);

  // The tool's look into a file that initWithDBPath refuses as damaged (DamagedFile.cpp, in the
  // static core only): opened read-only and without the schema step, the engine told to take
  // the schema rows as they stand even where it cannot check them (a table whose pages lie
  // beyond the end of a truncated file), so that its integrity check can still say what is
  // damaged. Call only while closed; nothing can be written through it.
  [[nodiscard]] bool openPastDamage(const char* path);

  bool isOpen() const { return db_ != nullptr; }
  // Whether the engine holds a transaction open on this connection: false once one has ended
  // early, say by a trigger's RAISE(ROLLBACK), after which each statement commits on its own.
  // Known only to the engine, which is asked for it here alone.
  bool inTransaction() const;
  // Whether the open asked for writing. The engine may still have fallen back to reading (a file
  // or folder the caller cannot write, a read-only file system); writes then fail as refused.
  bool isWritable() const { return writable_; }
  int32_t lastResult() const { return lastResult_; }
  // Room for the engine's message of a failed statement, terminator included: held in the
  // connection, so that a failure under memory pressure still keeps its reason.
  static constexpr std::size_t kStatementErrorRoom = 256;
  // The engine's message for the statement executeQuery ran last, when it failed ("no such table:
  // x", the text of a trigger's RAISE), cut to fit kStatementErrorRoom; empty when that statement
  // succeeded or failed without one. Kept across a rollback, as lastResult is. Any other call
  // that sets lastResult (an open, a copy, a close) empties it, so that it always belongs to
  // the failure lastResult tells of, never to an earlier one.
  const char* lastStatementError() const { return failure_.text; }
  bool createdFile() const { return createdFile_; }
  // The layout version this connection's open upgraded the file from (0: an older file without
  // a recorded version); empty when the open found the file current, or made it.
  std::optional<int32_t> upgradedFromVersion() const { return upgradedFrom_; }
  const std::string& databasePath() const { return databasePath_; }
  VAVORadid::LogSink* logSink() const { return logSink_; }
  void setLogSink(VAVORadid::LogSink* sink) { logSink_ = sink; }
  BusyObserver* busyObserver() const { return busyObserver_; }
  // Set before the open, which asks it for its patience.
  void setBusyObserver(BusyObserver* observer) { busyObserver_ = observer; }

 private:
  friend class Transaction;         // keeps a failing statement's code across its rollback
  friend class ConnectionTestPeer;  // the tests' door to the engine's handle

  // The first half of initWithDBPath: the file checked, made when missing and writable, and
  // opened, without the schema step.
  [[nodiscard]] bool openFile(const char* path, bool writable);
  // The schema step, run by initWithDBPath, and its parts (SchemaSteps.cpp).
  [[nodiscard]] bool createOrUpdateVEKDbSchema();
  [[nodiscard]] bool createTables();
  [[nodiscard]] bool updateSchema();
  // A compatibility version that is missing or holds no number comes back empty.
  [[nodiscard]] bool readSchemaVersions(int32_t& schemaVersion,
                                        std::optional<int32_t>& compatibilityVersion);
  [[nodiscard]] bool writeSchemaVersions();
  [[nodiscard]] bool runUpgradeSteps(int32_t fromVersion);
  bool runUpgradeStep(int32_t step, bool createMetaTable);
  // Puts the connection's rename semantics back as an upgrade step found them; keeps lastResult.
  void restoreLegacyAlterTable(int32_t previous) noexcept;

  // Checks what is at the path before the engine opens it, and creates a missing file for a
  // writable open. False, with lastResult set, when the open must not go ahead.
  bool prepareFile(bool writable);
  // Whether the file still holds only what this connection put there: the schema objects it
  // created (or none at all) and the two version rows.
  bool holdsOnlyOwnSchema();
  // Whether the path still names the file this connection created.
  bool pathNamesCreatedFile() const;
  // Whether the file this connection created may go: still that very file, holding nothing but
  // the schema this connection gave it. Never throws, as destructors close too.
  bool mayDeleteCreatedFile() noexcept;
  // Whether the path names the file this connection created, and it is empty.
  bool createdFileIsEmpty() const noexcept;
  void deleteCreatedFile() noexcept;
  // After a failed schema step: whether another connection has meanwhile made the file current.
  bool madeCurrentElsewhere();
  bool executeStatement(const char* sql) { return executeQuery(sql, ignoreRows, nullptr); }
  // The refusals of a delete (no table, no condition), reported; and running its text.
  bool refusesDelete(const char* table, bool withoutConditions);
  bool runDelete(const char* sql);
  // A result of a call that is not a statement, which has no message of the engine's.
  void setLastResult(int32_t code) noexcept {
    lastResult_ = code;
    failure_.text[0] = '\0';
  }

  struct StatementFailure {
    int32_t result = 0;
    char text[kStatementErrorRoom] = {};
  };
  // The last statement's code and message, to be put back after a statement that only cleans up
  // (a rollback, a setting restored) has run.
  StatementFailure keptFailure() const noexcept;
  void restoreFailure(const StatementFailure& failure) noexcept;
  void keepStatementError(const char* text) noexcept;

  sqlite3* db_ = nullptr;
  int32_t lastResult_ = 0;
  StatementFailure failure_;  // failure_.text only; lastResult_ is the code
  bool createdFile_ = false;
  bool writable_ = false;
  // Set only when this connection made the file; the file is never deleted without it.
  std::optional<platform::FileIdentity> createdIdentity_;
  // The path in the platform's form, converted once at open, so that the close needs no memory
  // to test and delete the file.
  std::u16string widePath_;
  bool schemaCreatedHere_ = false;
  std::optional<int32_t> upgradedFrom_;
  std::string databasePath_;
  // The text of the last statement built from conditions; it keeps its room, so that a query
  // run once per product allocates nothing for its text.
  std::string statementText_;
  VAVORadid::LogSink* logSink_ = nullptr;
  BusyObserver* busyObserver_ = nullptr;
  // The attempts per statement, and each one's busy timeout: the library's, or the observer's
  // patience in one attempt.
  int statementAttempts_ = kStatementAttempts;
};

}  // namespace VEKWrapper
