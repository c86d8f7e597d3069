// LockHolder for Windows: the lock is held by a helper process (vekdb_lock_holder.exe, built
// beside the test programs), as a second installer on the machine would hold it.
#include <windows.h>

#include "support/LockHolder.h"

#include <string>

#include "windows/WideText.h"

namespace vekdb_test {

namespace {

std::wstring helperProgram() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder + L"vekdb_lock_holder.exe";
}

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

LockHolder::LockHolder(const std::string& path, int holdMilliseconds,
                       const std::string& beginStatement) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = helperProgram();
  std::wstring command = quoted(program) + L" " + quoted(wide(path)) + L" " +
                         std::to_wstring(holdMilliseconds) + L" " + quoted(wide(beginStatement));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    child_ = static_cast<pid_t>(process.dwProcessId);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(writeEnd);

  // The helper answers 'y' once it holds the lock, 'n' when it could not take it.
  char state = 'n';
  DWORD read = 0;
  if (child_ > 0 && ReadFile(readEnd, &state, 1, &read, nullptr) && read == 1) {
    holding_ = state == 'y';
  }
  CloseHandle(readEnd);
}

LockHolder::~LockHolder() {
  if (child_ <= 0) return;
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(child_));
  if (process != nullptr) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
}

void LockHolder::wait() {
  if (child_ <= 0) return;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child_));
  if (process != nullptr) {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  child_ = -1;
}

}  // namespace vekdb_test
