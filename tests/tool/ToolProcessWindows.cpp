// Running the tool on Windows: a child process with stdout and stderr on pipes read by a thread
// each, stdin on NUL.
#include <windows.h>

#include <chrono>
#include <thread>

#include "ToolRunner.h"

namespace vekdb_test {

namespace {

// Room of the stdout pipe of a stalled run; a report longer than this stalls in the middle.
constexpr DWORD kStalledPipeSize = 4096;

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

// Starts vekdb with stdout and stderr on the given handles.
std::unique_ptr<ChildProcess> startTool(const std::vector<std::string>& arguments,
                                        const ToolOptions& options, HANDLE out, HANDLE err) {
  ProgramOptions program;
  program.environment = options.environment;
  program.out = out;
  program.err = err;
  program.stdoutFile = options.stdoutFile;
  return std::make_unique<ChildProcess>(toolCommand(arguments), program);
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

void waitFor(ChildProcess& process, ToolRun& run) { run.status = process.wait().status; }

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
  const std::unique_ptr<ChildProcess> process = startTool(arguments, options, out.write, err.write);
  closeHandle(out.write);
  closeHandle(err.write);
  {
    const RunDeadline deadline(*process, options.timeLimit);
    drain(out.read, err.read, run);
    run.timedOut = deadline.expired();
  }
  waitFor(*process, run);
  return run;
}

struct StalledTool::Child {
  std::unique_ptr<ChildProcess> process;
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
  child_->process = startTool(arguments, ToolOptions{environment, false, {}}, out.write, err.write);
  closeHandle(out.write);
  closeHandle(err.write);
  child_->out = out.read;
  child_->err = err.read;
  child_->errors = std::thread([child = child_.get()] { readAll(child->err, child->errText); });
}

StalledTool::~StalledTool() {
  child_->process.reset();
  closeHandle(child_->out);
  if (child_->errors.joinable()) child_->errors.join();
  closeHandle(child_->err);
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
    if (child_->process == nullptr || child_->process->ended()) return false;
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
  if (child_->process != nullptr) waitFor(*child_->process, run);
  return run;
}

}  // namespace vekdb_test
