// owner: which installed products' install directories hold a path, by whole components, on
// POSIX and Windows paths alike.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// Every test runs `owner` against the database that SetUp fills, so a product added there can
// change the owner lists that the tests below spell out exactly.
class ToolOwnerTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = emptyDatabase("owners.db");
    const std::string apps = folder_.file("apps");
    // Only this one of the recorded directories is created, and `apps` along with it. The table
    // test depends on that: EDITOR's row says yes under EXISTS and PLUGIN's says no.
    std::filesystem::create_directories(folder_.file("apps/Editor"));
    const struct {
      const char* code;
      const char* family;
      std::string installDir;
    } products[] = {
        {"EDITOR", "64Bit", folder_.file("apps/Editor")},
        {"OLD", "64Bit", folder_.file("apps/Editor-old")},
        {"PLUGIN", "32Bit", folder_.file("apps/Editor/plugins/")},
        {"WEIRD", "amd64", folder_.file("apps/Weird")},
        {"WIN", "32Bit", "C:\\Program Files (x86)\\Zarbo\\Übersetzer"},
        {"SHARE", "64Bit", "\\\\srv\\apps\\Tool"},
        {"RELATIVE", "64Bit", "apps/Editor"},
        {"EMPTY", "64Bit", ""},
    };
    // Each product gets its installation row and one InstallDir row. RELATIVE and EMPTY are there
    // to stay out of the results: no case names them, so a relative or empty directory that
    // matched a path would show up as an extra owner and fail the comparison.
    for (const auto& each : products) {
      addProduct(file_, each.code, "1.0", each.family);
      execSql(file_, std::string("INSERT INTO product_installation_meta_info VALUES ('") +
                         each.code + "', '1.0', '" + each.family + "', 'InstallDir', " +
                         quoted(each.installDir) + ")");
    }
    // A directory recorded for a product that is not installed holds nothing.
    execSql(file_,
            "INSERT INTO product_installation_meta_info VALUES ('GONE', '1.0', '64Bit', "
            "'InstallDir', " +
                quoted(apps) + ")");
  }

  // The codes of the products the run lists, in order.
  static Strings codesOf(const ToolRun& run) {
    Strings codes;
    // The parsed document is kept in a local because the loop walks a reference into it.
    const OrderedJson document = parsed(run);
    for (const auto& owner : document["owners"]) codes.push_back(owner["sapCode"]);
    return codes;
  }
};

// Each path is looked up with --json. Whole components decide: `Editor/plugins/spell` lies below
// both `apps/Editor` and `apps/Editor/plugins/`, so EDITOR and PLUGIN are listed in that order,
// while `Editor-old/x` only shares leading letters with `Editor` and belongs to OLD alone.
TEST_F(ToolOwnerTest, AFolderHoldsItselfAndWhatLiesBelowItByWholeComponents) {
  const std::string apps = folder_.file("apps");
  // The separators and letter case of the system (Windows: either separator, any case).
  const std::string sep = kOnWindows ? "\\" : "/";
  // An empty owner list stands for a path that nothing holds. The case of `apps` itself also
  // covers the GONE row, which records exactly that directory for a product with no installation
  // row.
  const struct {
    std::string path;
    Strings owners;
  } cases[] = {
      {apps + sep + "Editor", {"EDITOR"}},
      {apps + sep + "Editor" + sep, {"EDITOR"}},
      {apps + sep + "Editor" + sep + "bin" + sep + "editor.exe", {"EDITOR"}},
      {apps + sep + "Editor" + sep + "plugins" + sep + "spell", {"EDITOR", "PLUGIN"}},
      {apps + sep + "Editor-old" + sep + "x", {"OLD"}},
      {apps + sep + "Editor" + sep + ".." + sep + "Editor-old", {"OLD"}},
      {apps + sep + "." + sep + "Editor" + sep + sep + "bin", {"EDITOR"}},
      // A family text that names no family does not hide the product.
      {apps + sep + "Weird" + sep + "f", {"WEIRD"}},
      {apps + sep + "Editorial", {}},
      {apps, {}},
      // Windows paths compare as Windows compares them, on every system.
      {"c:/program files (x86)/zarbo/ÜBERSETZER/bin/a.dll", {"WIN"}},
      {"C:\\Program Files (x86)\\Zarbo\\übersetzer", {"WIN"}},
      {"C:\\Program Files (x86)\\Zarbo\\Übersetzer-alt", {}},
      {"D:\\Program Files (x86)\\Zarbo\\Übersetzer", {}},
      {"\\\\SRV\\Apps\\tool\\x", {"SHARE"}},
      {"\\\\srv\\apps", {}},
  };
  for (const auto& each : cases) {
    const ToolRun run = runOn(file_, {"owner", each.path, "--json"});
    // Status 3 means that no product holds the path, and 0 that at least one does.
    EXPECT_EQ(run.status, each.owners.empty() ? 3 : 0) << each.path << "\n" << run.describe();
    if (!each.owners.empty()) {
      EXPECT_EQ(codesOf(run), each.owners) << each.path;
      // The path comes back as it was typed, so `Editor/../Editor-old` is expected with its `..`
      // even though the lookup resolves it.
      EXPECT_EQ(parsed(run)["path"], each.path);
    }
  }
}

// The recorded directory is `apps/Editor`, so this path differs from it in letter case alone. That
// is a match on Windows and status 3 elsewhere, unlike the drive and share paths above, which
// ignore case on every system.
TEST_F(ToolOwnerTest, LetterCaseCountsOnlyWhereTheSystemComparesIt) {
  const std::string path = folder_.file("apps/EDITOR/bin");
  const ToolRun run = runOn(file_, {"owner", path, "--json"});
  if (kOnWindows) {
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(codesOf(run), Strings{"EDITOR"});
  } else {
    EXPECT_EQ(run.status, 3) << run.describe();
  }
}

TEST_F(ToolOwnerTest, APersonGetsATableAndANotFoundLine) {
  const ToolRun found = runOn(file_, {"owner", folder_.file("apps/Editor/plugins/a")});
  ASSERT_EQ(found.status, 0) << found.describe();
  const std::string editor = folder_.file("apps/Editor");
  const std::string plugins = folder_.file("apps/Editor/plugins/");
  // The plugins path is the longest cell of its column, longer than both the heading and the
  // editor path, so it sets the column's width. `padded` relies on this: a longer text would make
  // the unsigned subtraction wrap around.
  const std::size_t width = plugins.size();
  auto padded = [&](const std::string& text) {
    return text + std::string(width - text.size(), ' ');
  };
  // PLUGIN's directory is printed with the trailing separator it was recorded with.
  EXPECT_EQ(found.out, "CODE    VERSION  FAMILY  " + padded("INSTALL-DIR") +
                           "  EXISTS\n"
                           "EDITOR  1.0      64Bit   " +
                           padded(editor) +
                           "  yes\n"
                           "PLUGIN  1.0      32Bit   " +
                           plugins + "  no\n");

  const std::string outside = folder_.file("elsewhere");
  const ToolRun none = runOn(file_, {"owner", outside});
  EXPECT_EQ(none.status, 3) << none.describe();
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "vekdb: not found: no installed product's install directory holds " + outside + "\n");
}

}  // namespace
}  // namespace vekdb_test
