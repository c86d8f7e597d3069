// The log hooks: nothing happens without a sink, results never depend on one, the process-wide
// callback takes precedence over the process-wide sink, and categories are empty texts.
#include "util/Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/LogRecorder.h"
#include "support/TestFolder.h"
#include "util/FileUtils.h"
#include "util/StringUtils.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

// An address that must never be read: a logging call that formats its arguments without a sink
// would crash on it.
const char* const kUnreadable = reinterpret_cast<const char*>(alignof(std::max_align_t));
// The address is not null, so a null check in the logging code cannot hide a read through it, and
// its alignment suits char16_t as well as char.
const char16_t* const kUnreadableWide = reinterpret_cast<const char16_t*>(kUnreadable);

// Nothing is recorded that could be compared here: the calls pass by returning, and a read of
// either pointer would end the test program.
TEST(LogTest, WithoutASinkNothingIsFormatted) {
  VAVORadid::logInfo(nullptr, u"%s %s", kUnreadable, kUnreadable);
  VAVORadid::logText(nullptr, kUnreadableWide);
  VAVORadid::logNarrow(nullptr, kUnreadable);
  VAVORadid::logNarrow(nullptr, "%s", kUnreadable);
  VAVORadid::logError(nullptr, u"%s", kUnreadable);
  VAVORadid::logFailure(nullptr, kUnreadableWide);
  // Asserted rather than expected, because a process-wide hook left installed would make the next
  // call format the unreadable pointer.
  ASSERT_FALSE(VAVORadid::processLogEnabled());
  VAVORadid::logProcess(VAVORadid::kLevelFileUtils, VAVORadid::kFileUtilsTag, u"%s %d",
                        kUnreadableWide, 1);
  SUCCEED();
}

// What one run of connection operations gave, for comparing runs with and without a sink.
struct ConnectionRun {
  // A flat list in call order, compared position by position. Each noted operation adds four
  // values, so a full run holds 9 * 4 + 4 = 40: nine notes, three file checks and one row count.
  std::vector<int32_t> outcomes;
  std::string dump() const {
    std::string out;
    for (int32_t value : outcomes) out += std::to_string(value) + " ";
    return out;
  }
};

// Needs a folder of its own that holds neither file yet, since the run opens one path that must be
// absent and creates the other. The sink may be null; otherwise it must outlive the call, which it
// does because the connection is local and is destroyed on return.
ConnectionRun runConnectionOperations(const TestFolder& folder, VAVORadid::LogSink* sink) {
  const std::string missing = folder.file("missing.db");
  const std::string created = folder.file("created.db");
  ConnectionRun run;
  // The operation is an argument, so it has finished before this body runs, and the getters read
  // the state it left behind. Booleans are stored as 0 or 1.
  auto note = [&run](const VEKWrapper::VEKSqlite& connection, bool result) {
    run.outcomes.push_back(result);
    run.outcomes.push_back(connection.lastResult());
    run.outcomes.push_back(connection.isOpen());
    run.outcomes.push_back(connection.createdFile());
  };
  VEKWrapper::VEKSqlite connection;
  // Set before the first operation, so that even the refusal of a null path reaches the sink.
  connection.setLogSink(sink);
  note(connection, connection.initWithDBPath(nullptr, true));
  // No database is open yet; this is the call that leads to the "not initialized" message.
  note(connection, connection.executeQuery("SELECT 1", nullptr, nullptr));
  note(connection, connection.initWithDBPath(missing.c_str(), false));
  note(connection, connection.closeDB());
  note(connection, connection.initWithDBPath(created.c_str(), true));
  run.outcomes.push_back(fileExists(created));
  note(connection, connection.executeQuery("SELECT * FROM nope", nullptr, nullptr));
  // No count(*) can give -1, so a callback that never ran stays visible in the recorded value.
  int32_t count = -1;
  note(connection,
       connection.executeQuery("SELECT count(*) FROM vek_meta", VEKWrapper::countRow, &count));
  run.outcomes.push_back(count);
  note(connection, connection.closeDB());
  // A second close in a row, so that closing an already closed connection is compared too.
  note(connection, connection.closeDB());
  run.outcomes.push_back(fileExists(created));
  run.outcomes.push_back(fileExists(missing));
  return run;
}

TEST(LogTest, ConnectionResultsDoNotDependOnTheSink) {
  // One folder per run: in a shared one the second run would find created.db already there, and
  // its outcomes would differ for a reason unrelated to the sink.
  TestFolder withoutSink;
  TestFolder withSink;
  LogRecorder sink;
  const ConnectionRun plain = runConnectionOperations(withoutSink, nullptr);
  const ConnectionRun logged = runConnectionOperations(withSink, &sink);
  EXPECT_EQ(plain.outcomes, logged.outcomes) << plain.dump() << "\n" << logged.dump();

  // The messages carry full paths, so the expected texts are built from the folder of the logged
  // run.
  const std::string missing = withSink.file("missing.db");
  const std::string created = withSink.file("created.db");
  struct Expected {
    const char* operation;
    std::string text;
  };
  const Expected expected[] = {
      {"narrow", "VEKSqlite::initWithDBPath NULL parameter"},
      {"text", "VEKSqlite not initialized. Not executing the SQL Query"},
      {"narrow", "Error unable to open Sqlite Data base from the path: " + missing},
      {"info", "VEKSqlite closeDB status 0"},
      {"narrow", "Success sqlite3_open from the path: " + created},
      {"info", "VEK Database is Up To Date"},
      {"narrow", "error : no such table: nope"},
  };
  // Looks for each pair of operation and text anywhere in the recording. Neither the order of the
  // messages nor the presence of further ones is checked.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.text);
    bool found = false;
    for (const LoggedMessage& m : sink.messages) {
      found |= m.operation == e.operation && m.text == e.text;
    }
    EXPECT_TRUE(found) << sink.dump();
  }
  for (const LoggedMessage& m : sink.messages) {
    SCOPED_TRACE(m.operation + ": " + m.text);
    // Null and empty are checked separately, since a category must be passed as a real, empty
    // text.
    EXPECT_FALSE(m.nullCategory);
    EXPECT_EQ(m.category, "");
  }
}

TEST(LogTest, EveryHolderOperationPassesAnEmptyCategory) {
  LogRecorder sink;
  VAVORadid::logText(&sink, u"text");
  VAVORadid::logNarrow(&sink, "narrow %d", 1);
  VAVORadid::logError(&sink, u"error %s", "a");
  VAVORadid::logFailure(&sink, u"failure %d", 2);
  VAVORadid::logInfo(&sink, u"info %s", "b");
  // Must stop the test on a mismatch, because the loop below indexes five messages.
  ASSERT_EQ(sink.messages.size(), 5u);
  const char* operations[] = {"text", "narrow", "error", "failure", "info"};
  const char* texts[] = {"text", "narrow 1", "error a", "failure 2", "info b"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(operations[i]);
    EXPECT_EQ(sink.messages[i].operation, operations[i]);
    EXPECT_EQ(sink.messages[i].text, texts[i]);
    EXPECT_FALSE(sink.messages[i].nullCategory);
    EXPECT_EQ(sink.messages[i].category, "");
  }
}

// A failed directory deletion, made through FileUtils; gives its result.
bool failToDeleteADirectory(const TestFolder& folder) {
  // The deletion fails because its target is a directory, while deleteFile is meant for files. The
  // name "stays" appears again in the expected message text.
  const fs::path directory = folder.path() / "stays";
  fs::create_directories(directory);
  return VAVORadid::FileUtils::deleteFile(directory.u16string());
}

TEST(LogProcessHooksTest, WhenBothAreSetOnlyTheCallbackHearsTheMessage) {
  TestFolder folder;
  LogRecorder sink;
  // Declared after the sink and therefore destroyed before it, so the hooks never outlive the
  // recorder they point to.
  ProcessLogHooks hooks(/*installCallback=*/true, &sink);
  EXPECT_FALSE(failToDeleteADirectory(folder));
  EXPECT_TRUE(sink.messages.empty()) << sink.dump();
  ASSERT_EQ(callbackMessages().size(), 1u);
  const LoggedMessage& message = callbackMessages()[0];
  EXPECT_EQ(message.level, 50);
  EXPECT_EQ(message.module, "VAVORadid");
  EXPECT_EQ(message.component, "FileUtils");
  EXPECT_TRUE(message.emptyExtraTexts);
  // rfind with position 0 can match only at the start, which makes this a prefix check. The error
  // number after "LastError:" is left open because it depends on the system.
  EXPECT_EQ(
      message.text.rfind(
          "Failed to delete file: '" + (folder.path() / "stays").string() + "' LastError:", 0),
      0u)
      << message.text;
}

TEST(LogProcessHooksTest, TheSinkAloneHearsTheMessageAtItsLevel) {
  TestFolder folder;
  LogRecorder sink;
  ProcessLogHooks hooks(/*installCallback=*/false, &sink);
  std::string narrow = "kept";
  // The failed conversion comes first and the failed deletion second, which fixes the indexes
  // below: message 0 has level 40 and message 1 level 50.
  EXPECT_FALSE(VAVORadid::StringUtils::utf16ToUtf8(nullptr, narrow));
  EXPECT_FALSE(failToDeleteADirectory(folder));
  ASSERT_EQ(sink.messages.size(), 2u) << sink.dump();
  EXPECT_EQ(sink.messages[0].operation, "level");
  EXPECT_EQ(sink.messages[0].level, 40);
  EXPECT_EQ(sink.messages[0].component, "StringUtils");
  EXPECT_EQ(sink.messages[1].level, 50);
  EXPECT_EQ(sink.messages[1].component, "FileUtils");
  for (const LoggedMessage& m : sink.messages) {
    EXPECT_FALSE(m.nullCategory);
    EXPECT_EQ(m.category, "");
  }
  EXPECT_TRUE(callbackMessages().empty());
}

TEST(LogProcessHooksTest, UtilityResultsDoNotDependOnTheHooks) {
  // Four of these calls are set up to fail: two conversions of null, the deletion of a directory
  // and a directory below a plain file. They account for the four messages expected from each
  // hook.
  auto run = [](const TestFolder& folder) {
    std::vector<bool> results;
    std::string narrow = "kept";
    std::u16string wide = u"kept";
    results.push_back(static_cast<bool>(VAVORadid::StringUtils::utf16ToUtf8(nullptr, narrow)));
    results.push_back(static_cast<bool>(VAVORadid::StringUtils::utf8ToUtf16(nullptr, wide)));
    // Records whether the failed conversions left their output texts as they were.
    results.push_back(narrow == "kept" && wide == u"kept");
    results.push_back(failToDeleteADirectory(folder));
    const fs::path file = folder.path() / "file";
    writeFile(file.string(), "x");
    // The parent of this path is a plain file, so the directory cannot be made.
    results.push_back(VAVORadid::FileUtils::ensureDirectory((file / "below").u16string()));
    results.push_back(VAVORadid::FileUtils::deleteFile(file.u16string()));
    results.push_back(fileExists(file.string()));
    return results;
  };
  TestFolder first;
  TestFolder second;
  TestFolder third;
  // Runs before any hooks are installed and serves as the reference for both other runs.
  const std::vector<bool> plain = run(first);
  // Lives outside the blocks because its messages are counted after the hooks are gone; those of
  // the callback are counted while the hooks still exist.
  LogRecorder sink;
  std::vector<bool> withCallback;
  std::vector<bool> withSink;
  {
    ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
    withCallback = run(second);
    EXPECT_EQ(callbackMessages().size(), 4u);
  }
  {
    ProcessLogHooks hooks(/*installCallback=*/false, &sink);
    withSink = run(third);
  }
  EXPECT_EQ(sink.messages.size(), 4u) << sink.dump();
  EXPECT_EQ(plain, withCallback);
  EXPECT_EQ(plain, withSink);
}

// --- Message formatting -----------------------------------------------------------------------

std::string formatNarrow(const char* format, ...) {
  va_list args;
  // The list starts after the last named parameter and must be ended in this same function, after
  // the formatter has consumed it.
  va_start(args, format);
  std::string out = formatLogMessage(format, args);
  va_end(args);
  return out;
}

// The kind of text is passed explicitly because a variadic argument carries no type: the formatter
// cannot tell whether a %s pointer leads to UTF-8 or UTF-16. It stands before the format, which
// has to be the last named parameter for va_start.
std::string formatWide(TextArguments textArguments, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = formatLogMessage(format, args, textArguments);
  va_end(args);
  return out;
}

TEST(LogFormatTest, ExpandsTextsNumbersAndPercentSigns) {
  EXPECT_EQ(formatNarrow("error : %s", "no such table: x"), "error : no such table: x");
  // INT32_MIN has no positive counterpart in 32 bits, so a formatter that simply negated the
  // number would overflow.
  EXPECT_EQ(formatNarrow("%d|%d|%d", 0, -14, INT32_MIN), "0|-14|" + std::to_string(INT32_MIN));
  EXPECT_EQ(formatNarrow("100%% of %s", "\xC3\xB6l"), "100% of \xC3\xB6l");
  // No arguments are passed, so an unknown conversion must not fetch one either.
  EXPECT_EQ(formatNarrow("%x %5d %"), "%x %5d %");  // other conversions stay as they stand
  EXPECT_EQ(formatNarrow("path: %s", static_cast<const char*>(nullptr)), "path: (null)");

  // Holders' sinks: UTF-16 formats with UTF-8 arguments.
  EXPECT_EQ(formatWide(TextArguments::Narrow, u"Failed to delete empty file Path '%s'",
                       "/srv/\xC3\xBC.db"),
            "Failed to delete empty file Path '/srv/\xC3\xBC.db'");
  // The format itself is converted as well: U+00C9 becomes the two bytes C3 89, and %% becomes one
  // percent sign.
  EXPECT_EQ(formatWide(TextArguments::Narrow, u"\u00C9tat %d%%", 5), "\xC3\x89tat 5%");
  // Process-wide hooks: UTF-16 arguments.
  EXPECT_EQ(formatWide(TextArguments::Wide, u"Failed to delete file: '%s' LastError:%d",
                       u"/srv/\U0001F600", 21),
            "Failed to delete file: '/srv/\xF0\x9F\x98\x80' LastError:21");
  EXPECT_EQ(formatWide(TextArguments::Wide, u"%q%"), "%q%");
}

}  // namespace
}  // namespace vekdb_test
