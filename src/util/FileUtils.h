// The few file-system operations around the database file. Paths are UTF-16 except the
// arguments of deleteFileUtf8 and existsUtf8.
#pragma once

#include <cstdint>
#include <string>

#include "util/Outcome.h"

namespace VAVORadid::FileUtils {

// The path of a shell folder by its number, without a trailing separator. True when a lookup
// produced a path; after a failure the output keeps what it held, less a trailing separator.
[[nodiscard]] bool knownFolderPath(int32_t folder, std::u16string& path);

// Appends one component with one separator between. False, with the path unchanged, when the
// path or the component is empty; Outcome::outOfMemory() when the scratch buffer is not had.
Outcome appendPath(std::u16string& path, const std::u16string& component);

// Replaces a path by its absolute form, resolved against the current directory, so that it
// names the same file whatever the directory is later. False, with the path unchanged, when it
// cannot be resolved.
Outcome absolutePath(std::u16string& path);

// True when a directory existed at the path or was created there, with every missing parent.
[[nodiscard]] bool ensureDirectory(const std::u16string& path);

// True when nothing existed at the path or the file there was deleted. Directories stay.
[[nodiscard]] bool deleteFile(const std::u16string& path);
[[nodiscard]] bool deleteFileUtf8(const char* path);

// Whether anything, file or directory, exists at the UTF-8 path.
[[nodiscard]] bool existsUtf8(const char* path);

}  // namespace VAVORadid::FileUtils
