// A private folder for the dry run's copy of the database. It goes, with everything in it, when
// the object goes out of scope, and through the platform's interrupt handling when the process is
// interrupted first (Ctrl-C, a termination signal, a closed terminal), so that no copy of the
// machine's installation database is left in the temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace vekdb_tool {

class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Makes the folder in the system's temporary folder; false when none could be made.
  bool create();

  // The UTF-8 path of a database file `name` in the folder. The file and the engine's companion
  // files beside it are registered for removal on interrupt before the engine makes any of them;
  // false when they cannot be.
  bool databaseFile(const std::u16string& name, std::string& path);

  const std::filesystem::path& path() const { return path_; }

 private:
  bool registered(const std::filesystem::path& path);

  std::filesystem::path path_;
};

}  // namespace vekdb_tool
