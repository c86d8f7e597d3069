// metrics: the inventory as Prometheus series with their label values escaped, vekdb_up 0 and
// the reason for a file that cannot be read, and --textfile replacing DIR/vekdb.prom in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;
// The lines that are series, not # HELP or # TYPE.
Strings seriesOf(const std::string& text) {
  Strings series;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // An unescaped line feed inside a label value would leave its tail here as an extra entry,
    // which the series count in the escaping test would catch.
    if (!line.empty() && line[0] != '#') series.push_back(line);
  }
  return series;
}

bool has(const Strings& series, const std::string& line) {
  // The whole line must be equal, so a label more, another label order or another value fails; a
  // substring search would let these pass.
  return std::find(series.begin(), series.end(), line) != series.end();
}

// The names of the files in a folder.
Strings filesIn(const std::string& folder) {
  Strings names;
  for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) {
    names.push_back(entry.path().filename().u8string());
  }
  // directory_iterator gives entries in no fixed order, so the names are sorted before they are
  // compared with a list.
  std::sort(names.begin(), names.end());
  return names;
}

// A path as a label value holds it: a Windows path's backslashes doubled.
std::string asLabel(const std::string& path) {
  std::string out;
  // Only backslashes are doubled, which is enough for a path without quotes or line feeds: C:\a
  // becomes C:\\a, and a path with forward slashes stays as it is.
  for (const char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// The series of one product, its labels as given (escaped already).
std::string productSeries(const std::string& code, const std::string& version,
                          const std::string& family, bool topLevel) {
  return "vekdb_product_installed{sap_code=\"" + code + "\",version=\"" + version + "\",family=\"" +
         family + "\",top_level=\"" + (topLevel ? "true" : "false") + "\"} 1";
}

class ToolMetricsTest : public ToolTest {};

TEST_F(ToolMetricsTest, GivesEverySeriesOfTheInventory) {
  const std::string file = installationFile();
  const ToolRun run = runOn(file, {"metrics"});
  ASSERT_EQ(run.status, 0) << run.describe();
  const Strings series = seriesOf(run.out);
  // The time 1767225600 is 2026-01-01T00:00:00Z in Unix seconds. The integrity line expects 0: a
  // kind without problems must still have its series, not be left out.
  for (const std::string& line : Strings{
           "vekdb_up 1",
           "vekdb_database_info{path=\"" + asLabel(file) + "\",layout=\"2\"} 1",
           productSeries("APP", "1.0", "64Bit", true),
           productSeries("CYA", "1.0", "64Bit", false),
           productSeries("TOOL", "2.0", "32Bit", true),
           "vekdb_products{kind=\"installed\"} 7",
           "vekdb_products{kind=\"top_level\"} 2",
           "vekdb_products{kind=\"orphan\"} 2",
           "vekdb_check_problems{kind=\"integrity\"} 0",
           "vekdb_check_problems{kind=\"dangling-reference\"} 1",
           "vekdb_check_problems{kind=\"missing-install-dir\"} 1",
           "vekdb_check_problems{kind=\"unreachable\"} 2",
           "vekdb_last_action_timestamp_seconds 1767225600",
           std::string("vekdb_build_info{version=\"") + VEKDB_VERSION + "\"} 1",
       }) {
    EXPECT_TRUE(has(series, line)) << line << "\n" << run.out;
  }
  // Every kind check knows, zeros included; one series per product.
  const std::size_t kinds = parsed(runOn(file, {"check", "--json"}))["counts"].size();
  // The expected number comes from check's own document, so a new kind of problem needs no change
  // here. That run's exit status is not looked at, as check exits with 1 when it finds problems.
  EXPECT_EQ(std::count_if(series.begin(), series.end(),
                          [](const std::string& line) {
                            // With a start position of 0, rfind can match only at the beginning of
                            // the line, which makes this a starts-with test.
                            return line.rfind("vekdb_check_problems{", 0) == 0;
                          }),
            static_cast<std::ptrdiff_t>(kinds));
  EXPECT_EQ(std::count_if(series.begin(), series.end(),
                          [](const std::string& line) {
                            return line.rfind("vekdb_product_installed{", 0) == 0;
                          }),
            7);
  // Each family is announced once, before its series.
  EXPECT_NE(run.out.find("# TYPE vekdb_up gauge\nvekdb_up 1\n"), std::string::npos) << run.out;
}

TEST_F(ToolMetricsTest, EscapesLabelValuesAsTheFormatRequires) {
  const std::string file = emptyDatabase("odd.db");
  // Each code is stored raw and expected in its escaped form. ALL, backslash, quote, line feed
  // must become ALL, two backslashes, backslash quote, backslash n, so no escape may be escaped
  // again. An invalid byte such as 0xff becomes U+FFFD. Other control characters are first spelled
  // out, 0x1b as \x1b, and that backslash is then doubled like any other; a tab stays raw.
  const struct {
    std::string code;
    std::string label;
  } cases[] = {
      {"QU\"OTE", "QU\\\"OTE"},
      {"BACK\\SLASH", "BACK\\\\SLASH"},
      {"NEW\nLINE", "NEW\\nLINE"},
      {"ALL\\\"\n", "ALL\\\\\\\"\\n"},
      {"TAB\t$(x)", "TAB\t$(x)"},
      {"BAD\xff", "BAD\xef\xbf\xbd"},
      {"ESC\x1b[2J\x7f\xc2\x9b", "ESC\\\\x1b[2J\\\\x7f\\\\u009b"},
  };
  // All codes go into one file with the same version and family, so a series can be told from the
  // others only by its code. No references are added, hence the expected top_level of true.
  for (const auto& c : cases) addProduct(file, c.code, "1.0", "64Bit");
  const ToolRun run = runOn(file, {"metrics"});
  ASSERT_EQ(run.status, 0) << run.describe();
  const Strings series = seriesOf(run.out);
  for (const auto& c : cases) {
    EXPECT_TRUE(has(series, productSeries(c.label, "1.0", "64Bit", true))) << c.label << "\n"
                                                                           << run.out;
  }
  // A line feed in a value never splits a series.
  // up, database, a product each, three counts, a count per kind check knows, build.
  const std::size_t kinds = parsed(runOn(file, {"check", "--json"}))["counts"].size();
  // With the seven cases above this is 13 plus the number of kinds. The sum has no term for the
  // last action time, because no user action was added to this file.
  EXPECT_EQ(series.size(), 1 + 1 + std::size(cases) + 3 + kinds + 1) << run.out;
}

TEST_F(ToolMetricsTest, ReadsTheLastActionTimeInItsForms) {
  // The first two rows are the same instant: 18:40 at +02:00 is 16:40 UTC, and the fraction .250
  // is dropped. Midnight at -0130 is 01:30 UTC on the same day. A time without a zone is taken as
  // UTC. A day that does not exist, such as 30 February, gives no series rather than one rolled
  // over into March.
  const struct {
    const char* stored;
    const char* series;  // nullptr: no series
  } cases[] = {
      {"2026-06-18T16:40:00Z", "vekdb_last_action_timestamp_seconds 1781800800"},
      {"2026-06-18 18:40:00.250+02:00", "vekdb_last_action_timestamp_seconds 1781800800"},
      {"2024-02-29T00:00:00-0130", "vekdb_last_action_timestamp_seconds 1709170200"},
      {"2026-06-18T16:40:00", "vekdb_last_action_timestamp_seconds 1781800800"},
      {"yesterday", nullptr},
      {"2026-02-30T00:00:00Z", nullptr},
  };
  for (const auto& c : cases) {
    const std::string file = folder_.file("times.db");
    // Every case uses the same file name, so the action of the case before must go first, or it
    // could count as the last one. On the first turn there is nothing to remove, which fs::remove
    // reports by its result and not by an exception.
    fs::remove(file);
    createCurrentDatabase(file);
    addUserAction(file, "APP", "1.0", "64Bit", "install", c.stored);
    const ToolRun run = runOn(file, {"metrics"});
    ASSERT_EQ(run.status, 0) << run.describe();
    // The search runs over the whole output and so also meets a # TYPE line, where a space follows
    // the name too. A time that cannot be read must therefore leave out the heading as well as the
    // series.
    const bool found = run.out.find("vekdb_last_action_timestamp_seconds ") != std::string::npos;
    if (c.series == nullptr) {
      EXPECT_FALSE(found) << c.stored << "\n" << run.out;
    } else {
      EXPECT_TRUE(has(seriesOf(run.out), c.series)) << c.stored << "\n" << run.out;
    }
  }
}

TEST_F(ToolMetricsTest, AFileThatCannotBeReadIsVekdbUpZeroWithTheReason) {
  const std::string missing = folder_.file("missing.db");
  const std::string damaged = folder_.file("damaged.db");
  // 8192 bytes of x lack the header every SQLite database starts with, so the file exists and can
  // be opened but is no database.
  writeFile(damaged, std::string(8192, 'x'));
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {{missing, "not found"}, {damaged, "not an installation database"}};
  for (const auto& c : cases) {
    const ToolRun run = runOn(c.file, {"metrics"});
    // The state is reported, not a failure of the command: the collector passes it on.
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.err, "");
    const Strings series = seriesOf(run.out);
    // This must be an ASSERT: the lines below index the first three entries, which would be out of
    // range for a shorter output.
    ASSERT_EQ(series.size(), 3u) << run.out;
    EXPECT_EQ(series[0], "vekdb_up 0");
    // Only the start of the line is fixed, up to the opening quote of the message. The message's
    // wording is left free, except that it must name the file, with the path escaped as a label
    // value.
    EXPECT_EQ(series[1].rfind("vekdb_error_info{reason=\"" + c.reason + "\",message=\"", 0), 0u)
        << series[1];
    EXPECT_NE(series[1].find(asLabel(c.file)), std::string::npos) << series[1];
    EXPECT_EQ(series[2], std::string("vekdb_build_info{version=\"") + VEKDB_VERSION + "\"} 1");
  }
}

TEST_F(ToolMetricsTest, TextfileReplacesTheFileInTheFolderAndLeavesNothingElse) {
  const std::string file = installationFile();
  const std::string folder = folder_.file("textfile");
  fs::create_directories(fs::u8path(folder));
  const std::string prom = folder_.file("textfile/vekdb.prom");
  // Old content in place shows that the file is replaced and not appended to, as the comparison
  // below is with the full text.
  writeFile(prom, "stale content\n");
  const ToolRun written = runOn(file, {"metrics", "--textfile", folder});
  ASSERT_EQ(written.status, 0) << written.describe();
  EXPECT_EQ(written.out, "");
  // The file must equal, byte for byte, what a second run prints on stdout, so the output may not
  // hold anything that differs from run to run.
  EXPECT_EQ(readFile(prom), runOn(file, {"metrics"}).out);
  EXPECT_EQ(filesIn(folder), Strings{"vekdb.prom"});

  // A database that went missing replaces the series with vekdb_up 0.
  const ToolRun gone = runOn(folder_.file("gone.db"), {"metrics", "--textfile=" + folder});
  ASSERT_EQ(gone.status, 0) << gone.describe();
  EXPECT_EQ(seriesOf(readFile(prom))[0], "vekdb_up 0");
  EXPECT_EQ(filesIn(folder), Strings{"vekdb.prom"});
}

TEST_F(ToolMetricsTest, RefusesAFolderItCannotWriteAndOptionsThatDoNotApply) {
  const std::string file = installationFile();
  const std::string notAFolder = folder_.file("plain");
  writeFile(notAFolder, "");
  // The status tells the cases apart: 3 for a folder that does not exist, 1 for a path that is
  // something else, and 2 for a command line that is wrong in itself.
  const struct {
    Strings arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"metrics", "--textfile", folder_.file("absent")}, 3, "no folder "},
      {{"metrics", "--textfile", notAFolder}, 1, " is not a folder"},
      {{"metrics", "--textfile"}, 2, "--textfile needs a folder DIR"},
      {{"metrics", "--json"}, 2, "not JSON"},
      {{"list", "--textfile", folder_.path().string()}, 2, "--textfile only applies to metrics"},
  };
  for (const auto& c : cases) {
    const ToolRun run = runOn(file, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.describe();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.describe();
  }
  // The refused run must not have created the folder it was given.
  EXPECT_FALSE(fs::exists(fs::u8path(folder_.file("absent"))));
}

}  // namespace
}  // namespace vekdb_test
