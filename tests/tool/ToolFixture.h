// A fixture for running vekdb on a small installation. The common-files folder points at the
// test's own folder, so that the machine-wide location is private to the test too.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "ToolRunner.h"
#include "support/TestFolder.h"

namespace vekdb_test {

using OrderedJson = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

#if defined(_WIN32)
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// How often `part` stands in `text`, overlapping ones counted too.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class ToolTest : public CommonFilesTest {
 protected:
  // Points the tool's backup folder into the test's folder through VEKDB_BACKUP_DIR, so that no
  // run of a test writes the machine's backups.
  ToolTest();
  ~ToolTest() override;

  std::string backupFolder() const { return folder_.file("backups"); }
  // The names of the backups in that folder, oldest first.
  std::vector<std::string> backups() const;

  // Writes the installation into a current database at `path`:
  //   APP 1.0 64Bit (top-level) uses LIB 1.0, SHR 1.0 and GONE 1.0, which is not installed;
  //   LIB uses SUB 1.0; TOOL 2.0 32Bit (top-level) uses SHR 1.0 as well; CYA 1.0 and CYB 1.0
  //   use each other, so that no top-level product reaches them. All but TOOL are 64Bit.
  //   APP's InstallDir exists (appDir()), TOOL's does not (missingDir()).
  void writeInstallation(const std::string& path) const;

  // A current database at `path` holding APP 1.0 64Bit and `dependencies` products that only it
  // uses, each with a package: the report of APP's removal is far longer than a pipe holds.
  static void writeLargeInstallation(const std::string& path, int dependencies = 1000);

  // A file with the installation in the test folder, given to the tool with --db.
  std::string installationFile() const;

  // A database of the current layout holding nothing else, at `name` in the test folder.
  std::string emptyDatabase(const std::string& name) const;

  // A file of the older layout (version 1, no family columns) at `name` in the test folder, in
  // which APP 1.0 uses LIB 1.0; vek_meta records the version unless `withMetaTable` is false.
  std::string olderFile(const std::string& name, bool withMetaTable = true) const;

  std::string appDir() const { return folder_.file("apps/App"); }
  std::string missingDir() const { return folder_.file("apps/Tool"); }

  // vekdb --db FILE ARGUMENTS...
  ToolRun runOn(const std::string& file, std::vector<std::string> arguments) const;

  // The run's stdout as one JSON document; fails the test when it is not one.
  static OrderedJson parsed(const ToolRun& run);

  // The file a test runs vekdb on, which its SetUp writes.
  std::string file_;
  // vekdb --db file_ ARGUMENTS...
  ToolRun run(std::vector<std::string> arguments) const {
    return runOn(file_, std::move(arguments));
  }
  // The codes of the products installed in file_, sorted, separated by blanks.
  std::string installed() const;
};

// What most tool tests start from: the installation above in a file of the test folder.
class InstallationTest : public ToolTest {
 protected:
  void SetUp() override { file_ = installationFile(); }
};

// The sapCode of each product of a JSON list, in its order, separated by blanks.
std::string codesOf(const OrderedJson& products);

// A table's rows as the tool's JSON gives them (objects of field: value in the columns' stored
// order, the referencing product's columns as one object), turned into rows of texts, sorted.
std::vector<std::vector<std::string>> rowsOf(const OrderedJson& objects);

}  // namespace vekdb_test
