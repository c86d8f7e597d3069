// LockHolder for Windows: the lock is held by a helper process (vekdb_lock_holder.exe, built
// beside the test programs), as a second installer on the machine would hold it.
#include <windows.h>

#include "support/LockHolder.h"

#include <string>

#include "windows/WideText.h"

namespace vekdb_test {

namespace {

std::string helperProgram() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return utf8(folder + L"vekdb_lock_holder.exe");
}

}  // namespace

LockHolder::LockHolder(const std::string& path, int holdMilliseconds,
                       const std::string& beginStatement) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  ProgramOptions options;
  options.out = writeEnd;
  holder_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{helperProgram(), path, std::to_string(holdMilliseconds),
                               beginStatement},
      options);
  CloseHandle(writeEnd);

  // The helper answers 'y' once it holds the lock, 'n' when it could not take it.
  char state = 'n';
  DWORD read = 0;
  if (holder_->started() && ReadFile(readEnd, &state, 1, &read, nullptr) && read == 1) {
    holding_ = state == 'y';
  }
  CloseHandle(readEnd);
}

LockHolder::~LockHolder() = default;

void LockHolder::wait() {
  if (holder_ != nullptr) (void)holder_->wait();
}

}  // namespace vekdb_test
