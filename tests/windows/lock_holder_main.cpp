// Helper process of LockHolder on Windows:
//   vekdb_lock_holder <database> <hold milliseconds, negative: until ended> <begin statement>
// Opens the database, runs the begin statement, answers 'y' (lock held) or 'n' on its standard
// output, holds the lock for the given time and commits.
#include <windows.h>

#include <shellapi.h>
#include <sqlite3.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) {
    std::fputc('n', stdout);
    return 2;
  }
  const std::string path = utf8(arguments[1]);
  const long holdMilliseconds = std::wcstol(arguments[2], nullptr, 10);
  const std::string begin = utf8(arguments[3]);
  LocalFree(arguments);

  sqlite3* db = nullptr;
  const bool holding =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, begin.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
          SQLITE_OK;
  std::fputc(holding ? 'y' : 'n', stdout);
  std::fflush(stdout);

  Sleep(holdMilliseconds < 0 ? INFINITE : static_cast<DWORD>(holdMilliseconds));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}
