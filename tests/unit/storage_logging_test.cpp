// Failures of the connection reach a log sink when one is installed; installed or not, every
// operation gives the same result and leaves the same code behind.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/Schema.h"
#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ColumnMap;
using VEKWrapper::ResultRows;
using VEKWrapper::VEKSqlite;
namespace schema = VEKWrapper::schema;

using Outcomes = std::vector<std::pair<bool, int32_t>>;

// Runs failing and succeeding operations on fresh files and notes each result with the code
// left in lastResult.
Outcomes runScenario(VAVORadid::LogSink* sink, std::string& fileState) {
  // Declared before the connections, so it is destroyed after them.
  TestFolder folder;
  Outcomes outcomes;
  // The operation is an argument of the call, so it has finished before the body reads lastResult.
  // The connection is taken by reference, so the code noted is the one left after the operation,
  // not before it.
  auto note = [&](bool result, const VEKSqlite& connection) {
    outcomes.emplace_back(result, connection.lastResult());
  };

  const std::string old = folder.file("old.db");
  createVersion1Database(old, true);
  // With this index already gone, the upgrade's own DROP INDEX fails, which makes the first
  // initWithDBPath return false with SQLITE_ERROR.
  execSql(old, "DROP INDEX ProductInstallationMetaInfo_index_all");
  {
    VEKSqlite connection;
    // The sink is set before the file is opened, so that failures during initialization reach it
    // too.
    connection.setLogSink(sink);
    note(connection.initWithDBPath(old.c_str(), true), connection);
  }

  const std::string path = folder.file("current.db");
  createCurrentDatabase(path);
  VEKSqlite connection;
  connection.setLogSink(sink);
  note(connection.initWithDBPath(path.c_str(), true), connection);
  note(connection.executeQuery("SELECT * FROM no_such_table", nullptr, nullptr), connection);
  // The null table here and the empty map on the next call are refused without touching
  // lastResult, so both note the SQLITE_ERROR left by the query on no_such_table.
  note(connection.insertOrReplaceRecordWithMapIntoTable(nullptr, {{"Key", "k"}}), connection);
  note(connection.insertOrReplaceRecordWithMapIntoTable(schema::kMetaTable, {}), connection);
  note(connection.insertOrReplaceRecordWithMapIntoTable("no_such_table", {{"Key", "it's"}}),
       connection);
  // This success sets the code back to SQLITE_OK. The refused delete after it therefore notes
  // false together with SQLITE_OK, which shows that a refusal keeps the earlier code.
  note(connection.insertOrReplaceRecordWithMapIntoTable(schema::kMetaTable, {{"Key", "k"}}),
       connection);
  note(connection.deleteRecordWithMapFromTable({}, schema::kMetaTable), connection);
  note(connection.deleteRecordWithMapFromTable({{"NoColumn", "1"}}, schema::kMetaTable),
       connection);
  // Only results and codes are noted; what the lookups put into values and rows is not checked.
  ColumnMap values{{"Value", ""}};
  note(connection.getMapValuesWithMapInTable({{"NoColumn", "1"}}, values), connection);
  note(connection.getMapValuesWithMapInTable({{"Key", "schema_version"}}, values), connection);
  ResultRows rows({"Key"});
  note(connection.getRowsWithMapInTable({}, "no_such_table", rows), connection);
  note(connection.closeDB(), connection);
  // The connection is closed by now, so the query is refused and the SQLITE_OK of closeDB stays as
  // the last code.
  note(connection.executeQuery("SELECT 1", nullptr, nullptr), connection);

  // Both connections are finished at this point, one by its scope and one by closeDB, so the bytes
  // read are the final state of the two files.
  fileState = readFile(old) + readFile(path);
  return outcomes;
}

TEST(StorageLoggingTest, FailuresReachTheSinkWithAnEmptyCategory) {
  LogRecorder sink;
  std::string fileState;
  runScenario(&sink, fileState);

  const struct {
    const char* operation;
    const char* part;
  } expected[] = {
      {"error", "ERROR Faild to execute DROP INDEX ProductInstallationMetaInfo_index_all"},
      {"narrow", "Could not createOrUpdateVEKDbSchema."},
      {"narrow", "error : no such table: no_such_table"},
      {"error", "insertOrReplaceRecordWithMapIntoTable invalid params"},
      {"narrow",
       "ERROR Failed to execute insert query <INSERT OR REPLACE INTO no_such_table( Key ) VALUES "
       "( 'it''s' )>"},
      {"error", "deleteRecordWithMapFromTable invalid params"},
      {"narrow", "DELETE FROM vek_meta WHERE NoColumn == '1'"},
      {"narrow", "SELECT * FROM vek_meta WHERE NoColumn == '1'"},
      {"info", "VEKSqlite closeDB status 0"},
      {"text", "VEKSqlite not initialized. Not executing the SQL Query"},
  };
  // Each entry is looked up on its own, so the order of the messages is not tested. A miss prints
  // everything the sink recorded.
  for (const auto& e : expected) {
    EXPECT_TRUE(sink.has(e.operation, e.part)) << e.operation << ": " << e.part << "\n"
                                               << sink.dump();
  }
  // This covers every recorded message, including those the table above does not list.
  for (const auto& message : sink.messages) {
    EXPECT_TRUE(message.emptyCategory()) << message.operation << ": " << message.text;
  }
}

TEST(StorageLoggingTest, ResultsAreTheSameWithAndWithoutASink) {
  LogRecorder sink;
  std::string withSinkFiles;
  std::string withoutSinkFiles;
  const Outcomes withSink = runScenario(&sink, withSinkFiles);
  const Outcomes withoutSink = runScenario(nullptr, withoutSinkFiles);

  // Without this check, a sink that never received anything would make the comparison below pass
  // while proving nothing.
  EXPECT_FALSE(sink.messages.empty());
  EXPECT_EQ(withSink, withoutSink);
  EXPECT_EQ(withSinkFiles, withoutSinkFiles);
  // The scenario fails where it means to: the upgrade, the bad statements and the refusals,
  // which keep the code of the call before them.
  const Outcomes expected = {
      {false, SQLITE_ERROR}, {true, SQLITE_OK},     {false, SQLITE_ERROR}, {false, SQLITE_ERROR},
      {false, SQLITE_ERROR}, {false, SQLITE_ERROR}, {true, SQLITE_OK},     {false, SQLITE_OK},
      {false, SQLITE_ERROR}, {false, SQLITE_ERROR}, {true, SQLITE_OK},     {false, SQLITE_ERROR},
      {true, SQLITE_OK},     {false, SQLITE_OK},
  };
  // Checking one run is enough, as the two were already compared with each other.
  EXPECT_EQ(withoutSink, expected);
}

}  // namespace
}  // namespace vekdb_test
