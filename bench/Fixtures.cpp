/*
 * Opens the two kinds of connection the benchmarks compare, prepares statements and makes
 * temporary folders. A refused open or prepare is not thrown but kept as state, so callers ask
 * ok() before using a handle.
 */
#include "Fixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace vekdb_bench {

Session::Session(const std::filesystem::path& commonFiles, int32_t writable) {
  ::setenv("CommonProgramFiles(x86)", commonFiles.c_str(), 1);
  const char* handle = nullptr;
  openResult_ = vekDbCreateSession(&handle, writable);
  if (openResult_ == VEKDB_OK) handle_ = handle;
}

void Session::close() {
  if (handle_ != nullptr) (void)vekDbCloseSession(handle_);
  // Cleared so that the destructor's close after an explicit one does nothing.
  handle_ = nullptr;
}

BareConnection::BareConnection(const std::string& path, bool writable) {
  const int flags = writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
  // SQLite can hand back a connection even when opening fails, so the destructor closes db_
  // whatever ok_ says.
  ok_ = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK;
  if (ok_) sqlite3_busy_timeout(db_, 1000);
}

PreparedStatement::PreparedStatement(sqlite3* db, const char* sql) {
  if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
}

int countRow(void* rows, int, char**, char**) {
  ++*static_cast<long*>(rows);
  return 0;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string makeTemporaryFolder(const char* prefix) {
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the unique suffix over the X's in place.
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("cannot create a temporary folder");
    return "";
  }
  return folder;
}

}  // namespace vekdb_bench
