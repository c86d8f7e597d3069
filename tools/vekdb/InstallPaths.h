// Whether an install directory holds a path, compared as the system that wrote it compares paths:
// a POSIX path byte for byte with "/" between components; a Windows path (a drive such as C:\, or
// \\server\share) ignoring letter case, with "\" and "/" alike. vekdb.exe compares every path the
// Windows way; elsewhere a path written the Windows way still is, so that a file sent from a
// Windows machine can be asked about on any system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vekdb_tool {

// An absolute path as compared: its root ("/", "C:" or "\\" for a share) and its components,
// with "." and empty components dropped and ".." taking the one before it away (on the text
// alone: nothing on disk is looked at), each in the form compared.
struct ComparedPath {
  std::string root;
  std::vector<std::string> components;
};

// The path as compared, or nothing when it is not absolute in either style.
std::optional<ComparedPath> comparedPath(const std::string& path);

// PATH as given on the command line, made absolute against the working directory when it is not
// already, as compared; nothing when it cannot be.
std::optional<ComparedPath> comparedArgumentPath(const std::string& path);

// Whether `folder` is `path` or lies above it by whole components: Editor holds Editor/bin, not
// Editor-old.
bool holds(const ComparedPath& folder, const ComparedPath& path);

}  // namespace vekdb_tool
