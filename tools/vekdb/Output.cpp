/*
 * Turns result codes, tables and messages into what appears on stdout and stderr. fail(), usage(),
 * refuse() and their variants all end in report(), which keeps the failure for the command, holds
 * it back until release(), or writes it at once. Table cells and messages on stderr are escaped
 * for the terminal here, but print() writes its text as given, so its callers escape what they put
 * in. The first refused write to stdout is remembered, and finish() turns it into the exit status,
 * so it belongs at the end of a run.
 */
#include "Output.h"

#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "JsonShapes.h"
#include "Progress.h"
#include "StandardStreams.h"
#include "Style.h"
#include "inspection/FailureCause.h"
#include "vekdb.h"

namespace vekdb_tool {

int exitStatusFor(int32_t result) {
  switch (result) {
    case VEKDB_OK:
      return kExitOk;
    case VEKDB_INVALID_ARGUMENT:
      return kExitUsage;
    case VEKDB_NOT_FOUND:
      return kExitNotFound;
    case VEKDB_BUSY:
      return kExitBusy;
    case VEKDB_PERMISSION_DENIED:
      return kExitDenied;
    // Codes without a status of their own end here, VEKDB_CORRUPT and VEKDB_IO_ERROR among them;
    // report() may still turn this status into kExitIncomplete.
    default:
      return kExitFailed;
  }
}

// The names also become the "reason" in JSON error documents, so changing one changes what scripts
// read.
const char* resultName(int32_t result) {
  switch (result) {
    case VEKDB_OK:
      return "ok";
    case VEKDB_INVALID_ARGUMENT:
      return "bad arguments";
    case VEKDB_OUT_OF_MEMORY:
      return "out of memory";
    case VEKDB_IO_ERROR:
      return "I/O error";
    case VEKDB_CORRUPT:
      return "corrupt";
    case VEKDB_CONSTRAINT:
      return "constraint violated";
    case VEKDB_NOT_FOUND:
      return "not found";
    case VEKDB_PERMISSION_DENIED:
      return "denied";
    case VEKDB_BUSY:
      return "busy";
    default:
      return "failed";
  }
}

// Goes through the text one code point at a time. The bytes 61 e9 0a, for example, come out as
// a\xe9\n on a single line: e9 starts a sequence that 0a does not continue, so it is escaped as a
// byte, and the line feed after it is then read on its own.
std::string displayText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  char escape[8];
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    if (length <= 0) {
      // A byte outside any UTF-8 sequence; to a terminal of another encoding it could be a
      // control character.
      std::snprintf(escape, sizeof escape, "\\x%02x", bytes[at]);
      out += escape;
      // Skips only the one byte, so that a valid character right after it is still recognised.
      ++at;
      continue;
    }
    if (point == '\n') {
      out += "\\n";
    } else if (point == '\t') {
      out += "\\t";
    } else if (point < 0x20 || point == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
      out += escape;
    } else if (point >= 0x80 && point <= 0x9f) {
      // C1 controls: U+009B alone starts a control sequence on many terminals, as ESC [ does.
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
      out += escape;
    } else {
      out.append(text, at, static_cast<std::size_t>(length));
    }
    at += static_cast<std::size_t>(length);
  }
  return out;
}

bool isUtf8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    if (length <= 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

namespace {

// Code points, which is what a terminal shows for the texts a database holds.
std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Counts every byte except UTF-8 continuation bytes, whose top bits are 10: "é" is c3 a9, of
    // which only c3 counts, giving a width of 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace

Table::Table(std::vector<std::string> headers) : headers_(std::move(headers)) {
  // A snapshot's headers are the columns a file has, which other programs may have added.
  for (std::string& header : headers_) header = displayText(header);
}

void Table::addRow(std::vector<std::string> cells) {
  // Missing cells become empty and surplus ones are dropped. render() relies on this, because it
  // keeps one width for each header.
  cells.resize(headers_.size());
  // Escaped before anything is measured, so that the widths count the characters really printed.
  for (std::string& cell : cells) cell = displayText(cell);
  rows_.push_back(std::move(cells));
}

// Takes two passes, since no line can be padded before every cell of its column has been measured.
std::string Table::render(const std::string& indent) const {
  std::vector<std::size_t> widths(headers_.size(), 0);
  auto measure = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      widths[i] = std::max(widths[i], displayWidth(cells[i]));
    }
  };
  measure(headers_);
  for (const auto& row : rows_) measure(row);

  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text = indent;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      text += cells[i];
      // Pads to the column's width plus two spaces: in a column 7 wide, a cell of 2 gets 7 spaces
      // and the widest gets 2. The subtraction cannot fall below zero, because each cell was
      // measured above. The last cell gets no padding.
      if (i + 1 < cells.size()) text.append(widths[i] - displayWidth(cells[i]) + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line(headers_);
  for (const auto& row : rows_) line(row);
  return out;
}

Reporter::Reporter(bool json)
    : json_(json),
      colour_(!json && colourWanted(platform::StandardStream::kOutput)),
      waitStart_(std::chrono::steady_clock::now()) {}

const std::string& Reporter::setDatabase(const std::string& path) {
  std::error_code error;
  // This overload reports an error instead of throwing; the path is then kept as it was given.
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(path), error);
  database_ = error ? path : absolute.make_preferred().u8string();
  return *database_;
}

void Reporter::setOlderLayout(int32_t version, bool upgraded) {
  olderLayout_ = OlderLayout{version, upgraded};
}

void Reporter::note(const std::string& message) const {
  // An active progress line is erased first, as before each line this class writes to stderr.
  ProgressLine::eraseActive();
  std::cerr << "vekdb: note: " << displayText(message) << std::endl;
}

bool Reporter::written() const {
  if (std::cout) return true;
  // The stream stays in its failed state, so later calls come here again; only the first reason is
  // kept. EIO stands in when the system gives none, so that 0 goes on meaning that no write was
  // refused.
  if (outputError_ == 0) {
    const int error = standardOutputError();
    outputError_ = error != 0 ? error : EIO;
  }
  return false;
}

// In JSON mode nothing is written, but the result still tells of an earlier refused write.
bool Reporter::print(const std::string& text) const {
  if (!json_) std::cout << text << std::flush;
  return written();
}

bool Reporter::printJson(const Json& document) const {
  // Texts from the database need not be valid UTF-8; they are printed with replacement
  // characters rather than refused.
  std::cout << jsonEnvelope(document, database_, olderLayout_)
                   .dump(2, ' ', false, Json::error_handler_t::replace)
            << "\n"
            << std::flush;
  return written();
}

int Reporter::outputFailed(const std::string& consequence) const {
  (void)written();
  // Keeps finish() from reporting the same write error a second time.
  outputFailureReported_ = true;
  ProgressLine::eraseActive();
  std::cerr << "vekdb: write error: " << std::strerror(outputError_ != 0 ? outputError_ : EIO)
            << (consequence.empty() ? "" : "; " + displayText(consequence)) << std::endl;
  return failedStatus();
}

int Reporter::finish(int status) const {
  // Text still in the buffer may be refused only now, so the flush has to come before the check.
  std::cout.flush();
  if (written()) return status;
  if (!outputFailureReported_) (void)outputFailed("");
  // A status that already tells of a failure is kept; only a success is changed.
  return status == kExitOk ? failedStatus() : status;
}

void Reporter::watch(const VEKWrapper::VEKDBCommunicator& database) {
  // Only the address is stored, so the communicator must stay alive until forget() is called for
  // it.
  watched_.push_back(&database);
}

void Reporter::forget(const VEKWrapper::VEKDBCommunicator& database) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), &database), watched_.end());
}

// The engine's words are added first and the waiting time last, so a busy message ends with how
// long the tool waited.
int Reporter::fail(int32_t result, const std::string& message, bool errorDocument) const {
  return report(exitStatusFor(result), resultName(result), result,
                withWait(result, withCause(result, message)), errorDocument);
}

int Reporter::failWith(int32_t result, const std::string& message, const Json& fields) const {
  return report(exitStatusFor(result), resultName(result), result,
                withWait(result, withCause(result, message)), true, fields);
}

std::string Reporter::withCause(int32_t result, const std::string& message) const {
  if (watched_.empty()) return message;
  // Only the database watched last is asked, even when several are being watched.
  const std::string cause = VEKWrapper::failureCause(*watched_.back(), result);
  if (cause.empty() || message.find(cause) != std::string::npos) return message;
  return message + ": " + cause;
}

std::string Reporter::withWait(int32_t result, const std::string& message) const {
  if (result != VEKDB_BUSY) return message;
  // Counts from the last startWaiting(), or from the Reporter's construction if there was none.
  const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart_);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", waited.count());
  return message + " (another program holds the database locked; gave up after waiting " +
         std::string(seconds) + " s)";
}

int Reporter::usage(const std::string& message) const { return usageWith(message, Json::object()); }

int Reporter::usageWith(const std::string& message, const Json& fields) const {
  return report(kExitUsage, "bad arguments", VEKDB_INVALID_ARGUMENT, message, true, fields);
}

int Reporter::refuse(const std::string& name, const std::string& message) const {
  return report(kExitFailed, name, VEKDB_FAILED, message, true);
}

void Reporter::warn(const std::string& message) const {
  ProgressLine::eraseActive();
  std::cerr << "vekdb: warning: " << displayText(message) << std::endl;
}

void Reporter::release() {
  // Cleared first, or report() would put each failure straight back into the held list.
  holding_ = false;
  std::vector<HeldReport> held;
  held.swap(held_);
  for (const HeldReport& each : held) {
    (void)report(each.status, each.name, each.result, each.message, each.errorDocument,
                 each.fields);
  }
}

int Reporter::report(int status, const std::string& name, int32_t result,
                     const std::string& message, bool errorDocument, const Json& fields) const {
  // Only the general failure status changes during a CheckRun; busy, denied, not found and usage
  // keep theirs.
  if (status == kExitFailed) status = failedStatus();
  // Tested before holding, so a failure kept for the command is not written by a later release().
  // Only the first is stored, but each call still returns its own status.
  if (keeping_) {
    if (!kept_) kept_ = Failure{name, message, status};
    return status;
  }
  if (holding_) {
    // Everything report() was given is copied, so that release() can make the same call again
    // later.
    held_.push_back({status, name, result, message, errorDocument, fields});
    return status;
  }
  ProgressLine::eraseActive();
  std::cerr << painted("vekdb: " + name + ":", Paint::kError,
                       colourWanted(platform::StandardStream::kError))
            << " " << displayText(message) << std::endl;
  if (json_ && errorDocument) {
    // The message goes in unescaped, unlike on the stderr line above.
    Json document{
        {"error",
         {{"reason", name}, {"exitStatus", status}, {"result", result}, {"message", message}}}};
    // update() accepts only an object, hence the test. The command's fields follow "error", and
    // one of the same name would replace it.
    if (fields.is_object()) document.update(fields);
    printJson(document);
  }
  return status;
}

}  // namespace vekdb_tool
