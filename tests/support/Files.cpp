/*
 * Reads and writes whole files in binary mode, so no byte is translated, and reduces their
 * contents to one number that can be compared before and after a step.
 */
#include "support/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vekdb_test {

uint64_t fileHash(const std::string& path) {
  if (!fileExists(path)) return 0;
  // This starting value is also the result for an empty file, which so differs from a missing one.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : readFile(path)) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vekdb_test
