// What the platform tests on the real Windows API share: a scratch folder, the fixture that puts
// the test seam back, and the casts between wchar_t and char16_t texts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <ostream>
#include <string>

#include "platform/Platform.h"
#include "platform/PlatformSeam.h"
#include "platform/ToolPlatform.h"

namespace platform {
void PrintTo(const FileIdentity& identity, std::ostream* out) {
  *out << "{volume " << identity.volume << ", file " << identity.file << "}";
}
}  // namespace platform

namespace vekdb_test {

inline std::u16string u16(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

inline const char16_t* c16(const std::wstring& text) {
  return reinterpret_cast<const char16_t*>(text.c_str());
}

// A fresh folder under the temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    GUID guid;
    CoCreateGuid(&guid);
    wchar_t name[64];
    StringFromGUID2(guid, name, 64);
    path_ = std::wstring(base) + L"vekdb-platform-" + name;
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    // SHFileOperationW wants a double-terminated list.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() { platform::resetPlatformSeam(); }
  ~PlatformTest() override { platform::resetPlatformSeam(); }
};

}  // namespace vekdb_test
