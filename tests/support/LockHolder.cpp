/*
 * Runs an SQLite transaction in a forked child that reports over a pipe, with one byte, whether
 * its lock was taken; the constructor blocks until that byte or the pipe's end arrives.
 */
#include "support/LockHolder.h"

#include <sqlite3.h>
#include <unistd.h>

#include "support/ChildProcess.h"

namespace vekdb_test {

LockHolder::LockHolder(const std::string& path, int holdMilliseconds,
                       const std::string& beginStatement) {
  int ready[2];
  if (pipe(ready) != 0) return;
  holder_ = std::make_unique<ChildProcess>([&] {
    close(ready[0]);
    sqlite3* db = nullptr;
    char state = 'n';
    // A plain BEGIN takes no lock by itself; the SELECT makes the transaction read, so even then a
    // shared lock is held.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, beginStatement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
            SQLITE_OK) {
      state = 'y';
    }
    (void)!write(ready[1], &state, 1);
    if (holdMilliseconds < 0) {
      for (;;) pause();
    }
    usleep(static_cast<useconds_t>(holdMilliseconds) * 1000);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
  });
  // With this copy open, read would never see the end of a child that died silently.
  close(ready[1]);
  char state = 'n';
  if (holder_->started() && read(ready[0], &state, 1) == 1) holding_ = state == 'y';
  close(ready[0]);
}

LockHolder::~LockHolder() = default;

void LockHolder::wait() {
  if (holder_ != nullptr) (void)holder_->wait();
}

}  // namespace vekdb_test
