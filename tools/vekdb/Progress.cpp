#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "Output.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace {

// Shorter steps show nothing, so that quick commands never flicker.
constexpr std::chrono::milliseconds kDelay{1000};
constexpr std::chrono::milliseconds kInterval{1000};

// The line that shows or may show; only the main thread sets it.
ProgressLine* active = nullptr;

}  // namespace

// `what` may name a product or a file, whose texts are outside input.
ProgressLine::ProgressLine(const std::string& what)
    : what_(displayText(what)), since_(Clock::now()), delay_(kDelay) {
  if (active != nullptr || !platform::isTerminal(platform::StandardStream::kError)) {
    return;
  }
  active = this;
  start();
}

ProgressLine::ProgressLine(const std::string& what, Clock::time_point since)
    : what_(displayText(what)), since_(since), delay_(Clock::duration::zero()) {
  if (!platform::isTerminal(platform::StandardStream::kError)) return;
  if (active != nullptr) {
    active->stop();
    interrupted_ = active;
  }
  active = this;
  start();
}

ProgressLine::~ProgressLine() {
  stop();
  if (active != this) return;
  active = interrupted_;
  if (interrupted_ != nullptr) interrupted_->start();
}

void ProgressLine::eraseActive() {
  if (active != nullptr) active->stop();
}

void ProgressLine::start() {
  stopping_ = false;
  thread_ = std::thread([this] { show(); });
}

void ProgressLine::show() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_until(lock, since_ + delay_, [this] { return stopping_; })) return;
  do {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since_);
    const std::string line = "vekdb: " + what_ + " ... " + std::to_string(seconds.count()) + " s";
    // Carriage return and blanks rather than a terminal's erase sequence, which not every
    // console understands.
    std::cerr << '\r' << line;
    if (shownLength_ > line.size()) std::cerr << std::string(shownLength_ - line.size(), ' ');
    std::cerr << std::flush;
    shownLength_ = std::max(shownLength_, line.size());
  } while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; }));
}

void ProgressLine::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (shownLength_ > 0) {
    std::cerr << '\r' << std::string(shownLength_, ' ') << '\r' << std::flush;
    shownLength_ = 0;
  }
}

void LockWaitLine::waiting(std::chrono::milliseconds waited) {
  if (line_) return;
  line_.emplace("waiting for another program's lock on " + path_,
                ProgressLine::Clock::now() - waited);
}

}  // namespace vekdb_tool
