// The per-session domain object: knows where the installation database lives and which tables
// hold what, answers questions about products, and lists and removes top-level products. Every
// operation returns a VEKDB_* result code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/MetaInfoKeys.h"
#include "records/RecordFilter.h"
#include "records/Records.h"
#include "storage/VEKSqlite.h"
#include "util/IssuedBlocks.h"
#include "vekdb.h"

namespace VAVORadid {
class LogSink;
}

namespace VEKWrapper {

// Where the database lives, under the common-files folder of 32-bit programs.
inline constexpr const char16_t* kVendorFolder = u"Zarbo";
inline constexpr const char16_t* kDatabaseFolder = u"vorn";
inline constexpr const char16_t* kDatabaseFileName = u"qzvek.db";

class VEKDBCommunicator {
 public:
  VEKDBCommunicator() = default;
  virtual ~VEKDBCommunicator();
  VEKDBCommunicator(const VEKDBCommunicator&) = delete;
  VEKDBCommunicator& operator=(const VEKDBCommunicator&) = delete;

  // Builds the database path, makes sure its folder exists (also for a read-only session) and
  // opens the file; nonzero `writable` opens read-write and creates a missing file.
  int32_t initDatabase(int32_t writable);

  // The path initDatabase opens, built the same way, without creating anything: for a tool that
  // must find out whether the database is there before it opens (and so creates) anything.
  static int32_t machineWideDatabasePath(std::string& path);

  // Opens the database at an explicit path instead of the machine-wide location; for tools
  // that work on a copy of the file. Never creates a missing file unless `writable`.
  int32_t initDatabaseAt(const std::string& path, int32_t writable);

  // Per-product queries.
  int32_t getProductMetaInfo(const char* sapCode, const char* version,
                             ProcessorFamily processorFamily, const char* key, std::string& value);
  // The stored install directory, which must also exist. VEKDB_NOT_FOUND both when none is
  // stored and when the stored one does not exist; `dir` then holds the stored path (empty when
  // none), and `stored`, when given, tells the two apart. VEKDB_OUT_OF_MEMORY when the path
  // could not be tested for want of memory.
  int32_t getProductInstallDir(const char* sapCode, const char* version,
                               ProcessorFamily processorFamily, std::string& dir,
                               bool* stored = nullptr);
  int32_t getInstalledPackages(const char* sapCode, const char* version,
                               ProcessorFamily processorFamily, ProductPackages** outPackages);
  int32_t getDependentProducts(const char* sapCode, const char* version,
                               ProcessorFamily processorFamily, ProductReference*** outProducts,
                               int32_t** outCount);
  int32_t getReferencingProducts(const char* sapCode, const char* version,
                                 ProcessorFamily processorFamily, ProductReference*** outProducts,
                                 int32_t** outCount);

  // Per-product deletes. No transaction spans them: each delete takes effect when it runs.
  int32_t deleteProductRecords(const char* sapCode, const char* version,
                               ProcessorFamily processorFamily);
  int32_t deletePackageRecords(const char* sapCode, const char* version,
                               ProcessorFamily processorFamily, const char* packageName,
                               const char* packageVersion);
  int32_t deleteProductReference(const char* referencingSapCode, const char* referencingVersion,
                                 ProcessorFamily referencingProcessorFamily, const char* sapCode,
                                 const char* version, ProcessorFamily processorFamily);

  // Top-level products.
  int32_t getAllTopLevelProducts(TopLevelProduct*** outProducts, int32_t** outCount);
  int32_t deleteTopLevelProduct(const char* sapCode, const char* version,
                                ProcessorFamily processorFamily);

  const std::string& dbPath() const { return dbPath_; }
  // Closes the connection (which deletes a file its own open created); what was issued stays
  // until the communicator goes.
  void close() { (void)connection_.closeDB(); }
  // Whether the open made the file, which the close then deletes again.
  bool createdFile() const { return connection_.createdFile(); }
  // The layout version the open brought the file up from (0: older than any recorded version);
  // empty when the open found the file current, or made it.
  std::optional<int32_t> upgradedFromVersion() const { return connection_.upgradedFromVersion(); }
  // The layout version every open brings a file up to.
  static int32_t currentLayoutVersion();
  // Told of every lock waited out from now on; for a program that shows what it waits for.
  void setBusyObserver(BusyObserver* observer) { connection_.setBusyObserver(observer); }
  const VAVORadid::IssuedBlocks& issuedBlocks() const { return issuedBlocks_; }

  // The result code of a storage call that reported failure, never VEKDB_OK.
  int32_t failedStatementResult() const;
  // The engine's message for the statement that failed last ("no such table: x", a trigger's
  // RAISE text), or empty: the cause behind failedStatementResult(), for a tool to print.
  const char* lastStatementError() const { return connection_.lastStatementError(); }
  VAVORadid::LogSink* logSink() const { return logSink_; }
  void setLogSink(VAVORadid::LogSink* sink) { logSink_ = sink; }

 private:
  friend class ConnectionTestPeer;    // the tests' door to the connection
  friend class InspectionConnection;  // the inspection core's

  // The database folder under the common-files folder, absolute; and the file's path in it.
  static int32_t databaseFolderPath(std::u16string& folder);
  static int32_t databaseFilePath(std::u16string folder, std::string& path);
  int32_t openConnection(int32_t writable);
  int32_t deleteWithFilter(const RecordFilter& filter, const char* table);

  // The list queries, issuing their records into `blocks`: the session's own for what callers
  // receive, a scratch store for what an operation reads only for itself (the removal), which
  // would otherwise stay in the session, unread, until it closes.
  int32_t installedPackages(VAVORadid::IssuedBlocks& blocks, const char* sapCode,
                            const char* version, ProcessorFamily processorFamily,
                            ProductPackages** outPackages);
  int32_t dependentProducts(VAVORadid::IssuedBlocks& blocks, const char* sapCode,
                            const char* version, ProcessorFamily processorFamily,
                            ProductReference*** outProducts, int32_t** outCount);
  // Also run with null outputs, by the listing: it needs to know only whether a product is
  // referenced, and then nothing is issued.
  int32_t referencingProducts(VAVORadid::IssuedBlocks& blocks, const char* sapCode,
                              const char* version, ProcessorFamily processorFamily,
                              ProductReference*** outProducts, int32_t** outCount);
  int32_t listReferences(VAVORadid::IssuedBlocks& blocks, const RecordFilter& filter,
                         const char* const columnNames[4], const char* failureFormat,
                         const char* sapCode, const char* version, ProductReference*** outProducts,
                         int32_t** outCount);

  VAVORadid::LogSink* logSink_ = nullptr;
  std::string dbPath_;
  VEKSqlite connection_;
  VAVORadid::IssuedBlocks issuedBlocks_;
  // The install directory in the platform's form, converted into the room the last one left.
  std::u16string widePathScratch_;
};

}  // namespace VEKWrapper
