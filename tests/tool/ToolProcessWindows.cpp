// Running the tool on Windows: CreateProcessW with the command line quoted as the C runtime
// splits it, stdout and stderr on pipes read by a thread each, stdin on NUL.
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <map>
#include <thread>

#include "ToolRunner.h"
#include "windows/WideText.h"

namespace vekdb_test {

namespace {

// Room of the stdout pipe of a stalled run; a report longer than this stalls in the middle.
constexpr DWORD kStalledPipeSize = 4096;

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

std::wstring commandLine(const std::vector<std::string>& arguments) {
  std::wstring line = quoted(wide(VEKDB_TOOL));
  for (const std::string& argument : arguments) line += L" " + quoted(wide(argument));
  return line;
}

// The test's environment with `changes` applied, as CreateProcessW takes it: sorted
// NAME=VALUE texts, each ended by a zero, then one more zero.
std::wstring environmentBlock(const Environment& changes) {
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
  for (const auto& [name, value] : changes) {
    variables[lower(wide(name))] = wide(name) + L"=" + wide(value);
  }
  std::wstring out;
  for (const auto& entry : variables) out += entry.second + L'\0';
  return out + L'\0';
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  bool open(DWORD size) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inheritable, size)) return false;
    // Only the writing end goes to the child.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return true;
  }
};

void closeHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// Starts vekdb with stdout and stderr on the given handles; null when it could not start.
HANDLE startTool(const std::vector<std::string>& arguments, const ToolOptions& options, HANDLE out,
                 HANDLE err, DWORD flags) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE file = nullptr;
  if (!options.stdoutFile.empty()) {
    file = CreateFileW(wide(options.stdoutFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       &inheritable, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    out = file;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring line = commandLine(arguments);
  std::wstring environment = environmentBlock(options.environment);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      flags | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                      nullptr, &startup, &process);
  closeHandle(input);
  closeHandle(file);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

void readAll(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    sink.append(buffer, read);
  }
}

// Reads both pipes to their end together, so that neither can fill up and stall the child.
void drain(HANDLE& out, HANDLE& err, ToolRun& run) {
  std::thread errors;
  if (err != nullptr) errors = std::thread([&] { readAll(err, run.err); });
  if (out != nullptr) readAll(out, run.out);
  if (errors.joinable()) errors.join();
  closeHandle(out);
  closeHandle(err);
}

void waitFor(HANDLE& process, ToolRun& run) {
  if (process == nullptr) return;
  DWORD code = 0;
  if (WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process, &code)) {
    run.status = static_cast<int>(code);
  }
  closeHandle(process);
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments, const ToolOptions& options) {
  ToolRun run;
  Pipe out;
  Pipe err;
  if (!out.open(0)) return run;
  if (!err.open(0)) {
    closeHandle(out.read);
    closeHandle(out.write);
    return run;
  }
  HANDLE process = startTool(arguments, options, out.write, err.write, 0);
  closeHandle(out.write);
  closeHandle(err.write);
  drain(out.read, err.read, run);
  waitFor(process, run);
  return run;
}

struct StalledTool::Child {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
  std::string errText;
  std::thread errors;  // reads stderr all along, so that only stdout can stall the child
};

StalledTool::StalledTool(const std::vector<std::string>& arguments, const Environment& environment)
    : child_(std::make_unique<Child>()) {
  Pipe out;
  Pipe err;
  if (!out.open(kStalledPipeSize) || !err.open(0)) return;
  // In the test's own process group: a new group would start with Ctrl-C turned off.
  child_->process =
      startTool(arguments, ToolOptions{environment, false, {}}, out.write, err.write, 0);
  closeHandle(out.write);
  closeHandle(err.write);
  child_->out = out.read;
  child_->err = err.read;
  child_->errors = std::thread([child = child_.get()] { readAll(child->err, child->errText); });
}

StalledTool::~StalledTool() {
  if (child_->process != nullptr) {
    TerminateProcess(child_->process, 1);
    WaitForSingleObject(child_->process, INFINITE);
  }
  closeHandle(child_->out);
  if (child_->errors.joinable()) child_->errors.join();
  closeHandle(child_->err);
  closeHandle(child_->process);
}

bool StalledTool::waitUntilStalled() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    DWORD pending = 0;
    if (child_->out == nullptr ||
        !PeekNamedPipe(child_->out, nullptr, 0, nullptr, &pending, nullptr)) {
      return false;
    }
    if (pending >= kStalledPipeSize) return true;
    if (child_->process == nullptr || WaitForSingleObject(child_->process, 0) == WAIT_OBJECT_0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool StalledTool::interrupt() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 0) return false;
  // The event reaches this process too, which goes on.
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
}

void StalledTool::sendSignal(int /*signal*/) { (void)interrupt(); }

void StalledTool::closeStdout() { closeHandle(child_->out); }

ToolRun StalledTool::finish() {
  ToolRun run;
  if (child_->out != nullptr) readAll(child_->out, run.out);
  closeHandle(child_->out);
  if (child_->errors.joinable()) child_->errors.join();
  closeHandle(child_->err);
  run.err = std::move(child_->errText);
  waitFor(child_->process, run);
  return run;
}

}  // namespace vekdb_test
