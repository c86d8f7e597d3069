// A file replaced in one step: written whole under a temporary name in its own folder, then moved
// over the old one, so that a reader (a textfile collector, say) finds the old content or the new,
// never half of it. The temporary file goes again when the write fails or the process is
// interrupted.
#pragma once

#include <cstdint>
#include <string>

namespace vekdb_tool {

// Writes `content` to the file `name` in `folder`, which must exist. VEKDB_OK, or a VEKDB_* code
// (VEKDB_NOT_FOUND for a folder that does not exist, VEKDB_PERMISSION_DENIED for one that cannot
// be written) with `message` saying what failed.
int32_t replaceFileContent(const std::string& folder, const std::string& name,
                           const std::string& content, std::string& message);

}  // namespace vekdb_tool
