// File helpers for checks that a file was, or was not, touched.
#pragma once

#include <cstdint>
#include <string>

namespace vekdb_test {

// A 64-bit FNV-1a hash of the file's bytes; 0 for a missing file.
uint64_t fileHash(const std::string& path);

bool fileExists(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace vekdb_test
