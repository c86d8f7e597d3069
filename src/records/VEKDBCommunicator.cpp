#include "records/VEKDBCommunicator.h"

#include "api/ResultCodes.h"
#include "platform/Platform.h"
#include "storage/Schema.h"
#include "util/FileUtils.h"
#include "util/StringUtils.h"

namespace VEKWrapper {

using namespace VAVORadid;

VEKDBCommunicator::~VEKDBCommunicator() {
  connection_.closeDB();
  issuedBlocks_.clear();
}

namespace {
// A path step that failed: for want of memory, or because no usable path came of it (a folder
// that cannot be looked up gives the same answer as a file the engine cannot open).
int32_t pathFailure(const Outcome& outcome) {
  return outcome.isOutOfMemory() ? VEKDB_OUT_OF_MEMORY : VEKDB_PERMISSION_DENIED;
}
}  // namespace

int32_t VEKDBCommunicator::databaseFolderPath(std::u16string& folder) {
  // Every step must succeed: a path cut short names another file, which a writable session
  // would create, folders and all, and then answer from as if nothing were installed. The path
  // is made absolute first, so that it names the same file when the working directory changes
  // during the session (the created file is deleted by path at close).
  std::u16string path;
  if (!FileUtils::knownFolderPath(platform::kCommonFilesX86Folder, path) || path.empty()) {
    return VEKDB_PERMISSION_DENIED;
  }
  Outcome built = FileUtils::absolutePath(path);
  if (built) built = FileUtils::appendPath(path, kVendorFolder);
  if (built) built = FileUtils::appendPath(path, kDatabaseFolder);
  if (!built) return pathFailure(built);
  folder = std::move(path);
  return VEKDB_OK;
}

int32_t VEKDBCommunicator::databaseFilePath(std::u16string folder, std::string& path) {
  Outcome built = FileUtils::appendPath(folder, kDatabaseFileName);
  if (built) built = StringUtils::utf16ToUtf8(folder.c_str(), path);
  return built ? VEKDB_OK : pathFailure(built);
}

int32_t VEKDBCommunicator::machineWideDatabasePath(std::string& path) {
  std::u16string folder;
  const int32_t result = databaseFolderPath(folder);
  return result == VEKDB_OK ? databaseFilePath(std::move(folder), path) : result;
}

int32_t VEKDBCommunicator::initDatabase(int32_t writable) {
  std::u16string folder;
  int32_t result = databaseFolderPath(folder);
  if (result != VEKDB_OK) return result;
  // Made whatever `writable` says: a read-only session on a fresh machine still leaves the
  // folder for the installers that follow.
  if (!platform::pathFileExists(folder.c_str())) (void)FileUtils::ensureDirectory(folder);
  std::string utf8Path;
  result = databaseFilePath(std::move(folder), utf8Path);
  if (result != VEKDB_OK) return result;
  dbPath_ = utf8Path;
  return openConnection(writable);
}

int32_t VEKDBCommunicator::initDatabaseAt(const std::string& path, int32_t writable) {
  dbPath_ = path;
  return openConnection(writable);
}

int32_t VEKDBCommunicator::openConnection(int32_t writable) {
  if (connection_.isOpen()) return VEKDB_OK;
  // Without a known folder the path is empty, and the engine would open a private temporary
  // database for an empty name: a session on it would look healthy and see nothing.
  if (dbPath_.empty()) return VEKDB_PERMISSION_DENIED;
  if (connection_.initWithDBPath(dbPath_.c_str(), writable != 0)) return VEKDB_OK;
  return mapEngineResult(connection_.lastResult());
}

int32_t VEKDBCommunicator::currentLayoutVersion() { return schema::kCurrentVersion; }

int32_t VEKDBCommunicator::failedStatementResult() const {
  // A statement refused before it ran (no open connection) leaves the code of the previous
  // call in place, which may be a success; a failure must never reach the caller as one.
  const int32_t result = mapEngineResult(connection_.lastResult());
  return result == VEKDB_OK ? VEKDB_FAILED : result;
}

}  // namespace VEKWrapper
