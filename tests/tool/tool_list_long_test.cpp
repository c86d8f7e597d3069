// list --long: what the file records of each product beside its row, as the JSON document
// gives it, for the top-level products and with --all for every one.
#include <gtest/gtest.h>

#include <sstream>

#include "ToolFixture.h"

namespace vekdb_test {
namespace {

// The line of the table that starts with the code.
std::string lineOf(const std::string& table, const std::string& code) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(code + " ", 0) == 0) return line;
  }
  return "";
}

class ToolListLongTest : public InstallationTest {};

TEST_F(ToolListLongTest, EachProductShowsItsNameInstallTimeSizeAndInstallDirectory) {
  const ToolRun top = run({"list", "--long"});
  ASSERT_EQ(top.status, 0) << top.describe();
  EXPECT_EQ(top.out.substr(0, top.out.find('\n')),
            "CODE  VERSION  FAMILY  STATUS  NAME  INSTALLED             SIZE  INSTALL DIR");
  const struct {
    const char* code;
    Strings parts;  // what its line holds, in order
  } cases[] = {
      {"APP", {"App", "2026-01-01T00:00:00Z", "10", appDir()}},
      {"TOOL", {"3", "-", "-", missingDir() + " (missing)"}},
  };
  for (const auto& c : cases) {
    const std::string line = lineOf(top.out, c.code);
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      const std::size_t found = line.find(" " + part, at);
      EXPECT_NE(found, std::string::npos) << c.code << ": " << part << " in\n" << line;
      at = found == std::string::npos ? at : found + part.size();
    }
  }
  EXPECT_EQ(lineOf(top.out, "LIB"), "") << "LIB is not top-level";

  // With --all every product, top-level or not; the document is the same with --long or not.
  const ToolRun all = run({"list", "--all", "--long"});
  ASSERT_EQ(all.status, 0) << all.describe();
  EXPECT_TRUE(contains(all.out.substr(0, all.out.find('\n')), "TOP-LEVEL  NAME")) << all.out;
  EXPECT_TRUE(contains(lineOf(all.out, "SHR"), "  no         Shared  -                     5"))
      << all.out;
  const OrderedJson longDocument = parsed(run({"list", "--all", "--long", "--json"}));
  const OrderedJson document = parsed(run({"list", "--all", "--json"}));
  EXPECT_EQ(longDocument["products"], document["products"]);
  for (const OrderedJson& product : document["products"]) {
    const std::string line = lineOf(all.out, product["sapCode"]);
    if (!product["size"].is_null()) {
      EXPECT_TRUE(contains(line, " " + std::to_string(product["size"].get<uint64_t>()) + " "))
          << line;
    }
    if (!product["installDir"].is_null()) {
      EXPECT_TRUE(contains(line, product["installDir"]["path"].get<std::string>())) << line;
      EXPECT_EQ(contains(line, "(missing)"), !product["installDir"]["exists"].get<bool>()) << line;
    }
  }
}

}  // namespace
}  // namespace vekdb_test
