#include "support/LockHolder.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vekdb_test {

LockHolder::LockHolder(const std::string& path, int holdMilliseconds,
                       const std::string& beginStatement) {
  int ready[2];
  if (pipe(ready) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    sqlite3* db = nullptr;
    char state = 'n';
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
    _exit(0);
  }
  close(ready[1]);
  char state = 'n';
  if (child_ > 0 && read(ready[0], &state, 1) == 1) holding_ = state == 'y';
  close(ready[0]);
}

LockHolder::~LockHolder() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
}

void LockHolder::wait() {
  if (child_ > 0) {
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }
}

}  // namespace vekdb_test
