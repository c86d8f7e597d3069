// The tests' child processes on Windows: CreateProcessW with the command line quoted as the C
// runtime splits it and the environment as a block of its own.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <map>

#include "support/ChildProcess.h"
#include "windows/WideText.h"

namespace vekdb_test {

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds a
// blank or a quote or is empty, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::wstring commandLine(const std::vector<std::string>& command) {
  std::wstring line;
  for (const std::string& word : command) line += (line.empty() ? L"" : L" ") + quoted(wide(word));
  return line;
}

// The test's environment with the changes made, as CreateProcessW takes it: sorted NAME=VALUE
// texts, each ended by a zero, then one more zero.
std::wstring environmentBlock(const ProgramOptions& options) {
  auto lower = [](std::wstring name) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
  };
  std::map<std::wstring, std::wstring> variables;  // by the lower-case name: names ignore case
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      const std::size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries begin with '='
      if (equals != std::wstring::npos) variables[lower(text.substr(0, equals))] = text;
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& name : options.unset) variables.erase(lower(wide(name)));
  for (const auto& [name, value] : options.environment) {
    variables[lower(wide(name))] = wide(name) + L"=" + wide(value);
  }
  std::wstring out;
  for (const auto& entry : variables) out += entry.second + L'\0';
  return out + L'\0';
}

void closeHandle(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ProgramOptions& options) {
  if (command.empty()) return;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE input = options.in;
  HANDLE nul = nullptr;
  if (input == kNoStream) {
    nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                      OPEN_EXISTING, 0, nullptr);
    input = nul;
  }
  HANDLE output = options.out != kNoStream ? options.out : GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE file = nullptr;
  if (!options.stdoutFile.empty()) {
    file = CreateFileW(wide(options.stdoutFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       &inheritable, CREATE_ALWAYS, 0, nullptr);
    output = file;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = options.err != kNoStream ? options.err : GetStdHandle(STD_ERROR_HANDLE);
  std::wstring line = commandLine(command);
  std::wstring environment = environmentBlock(options);
  PROCESS_INFORMATION process{};
  // In the test's own process group: a new group would start with Ctrl-C turned off.
  if (file != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.data(), nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  closeHandle(nul);
  closeHandle(file);
}

ChildProcess::~ChildProcess() {
  if (started() && !waited_) {
    kill();
    (void)wait();
  }
  closeHandle(process_);
}

bool ChildProcess::started() const { return process_ != nullptr; }

bool ChildProcess::ended() {
  return !started() || waited_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

ChildEnd ChildProcess::wait() {
  if (started() && !waited_) {
    DWORD code = 0;
    if (WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process_, &code)) {
      end_.status = static_cast<int>(code);
    }
    waited_ = true;
  }
  return end_;
}

void ChildProcess::kill() {
  if (started() && !waited_) TerminateProcess(process_, 1);
}

}  // namespace vekdb_test
