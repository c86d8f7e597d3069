// UTF-8 and UTF-16 texts for the Windows test programs, through the system's own conversion.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace vekdb_test {

// Both directions work in two calls: the first measures, the second fills. The length of -1 makes
// each count include the terminator, which the final resize cuts off, so "abc" measures 4 and
// comes back 3 long. Empty text returns before any call.
inline std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], count);
  out.resize(static_cast<std::size_t>(count) - 1);
  return out;
}

inline std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

}  // namespace vekdb_test
