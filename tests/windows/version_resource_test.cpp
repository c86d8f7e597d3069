// The version resources of vekdb.dll and vekdb.exe, read back as Explorer reads them for a
// file's Properties (GetFileVersionInfoW): the project's version, the product's name, a
// description, the copyright, and the file each was made for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// One file to inspect and what its resource must say of it: fileName is compared with
// OriginalFilename, fileType with the VFT_ value in the fixed part.
struct Binary {
  const wchar_t* path;
  const wchar_t* fileName;
  DWORD fileType;
};

// Holds a copy of a file's whole version block, which fixed() and text() query. Check found()
// first, as both need a loaded block. The pointer from fixed() points into that copy and lasts
// only as long as the object; text() returns a string of its own.
class VersionResource {
 public:
  explicit VersionResource(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    // Zero means the size could not be had, for instance because the file is missing or has no
    // version resource; the block stays empty.
    if (size == 0) return;
    block_.resize(size);
    // Emptied again on failure, so that found() does not take the zeroed buffer for a resource.
    if (!GetFileVersionInfoW(path, 0, size, block_.data())) block_.clear();
  }

  bool found() const { return !block_.empty(); }

  const VS_FIXEDFILEINFO* fixed() const {
    void* value = nullptr;
    UINT size = 0;
    // The path "\\" selects the root of the block, where the fixed, numeric part lies.
    if (!VerQueryValueW(block_.data(), L"\\", &value, &size) || size < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  // A text of the string table of the resource's first translation; empty when there is none.
  std::wstring text(const wchar_t* name) const {
    struct Translation {
      WORD language;
      WORD codePage;
    };
    void* value = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &value, &size) ||
        size < sizeof(Translation)) {
      return L"";
    }
    const Translation* first = static_cast<const Translation*>(value);
    wchar_t query[128];
    // The table's name is language and code page as four hex digits each: 0x0409 and 0x04B0 give
    // \StringFileInfo\040904b0\ProductName.
    std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", first->language, first->codePage,
                  name);
    if (!VerQueryValueW(block_.data(), query, &value, &size) || size == 0) return L"";
    return static_cast<const wchar_t*>(value);
  }

 private:
  std::vector<unsigned char> block_;
};

// Widens char by char, which is right for ASCII only; a version of digits and dots needs no more.
std::wstring wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

TEST(VersionResourceTest, EachBinaryCarriesTheProjectsVersionAndNames) {
  const Binary binaries[] = {{VEKDB_DLL, L"vekdb.dll", VFT_DLL},
                             {VEKDB_EXE, L"vekdb.exe", VFT_APP}};
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(VEKDB_VERSION, "%u.%u.%u", &major, &minor, &patch), 3) << VEKDB_VERSION;
  for (const Binary& binary : binaries) {
    SCOPED_TRACE(testing::Message() << binary.fileName);
    const VersionResource resource(binary.path);
    // An assertion, not an expectation: the queries below need a loaded block.
    ASSERT_TRUE(resource.found()) << "no version resource";
    const VS_FIXEDFILEINFO* fixed = resource.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, patch));
    EXPECT_EQ(fixed->dwFileType, binary.fileType);
    EXPECT_EQ(resource.text(L"FileVersion"), wide(VEKDB_VERSION));
    EXPECT_EQ(resource.text(L"ProductVersion"), wide(VEKDB_VERSION));
    EXPECT_EQ(resource.text(L"ProductName"), L"vekdb");
    EXPECT_EQ(resource.text(L"OriginalFilename"), binary.fileName);
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(resource.text(L"FileDescription").rfind(L"vekdb: ", 0), 0u);
    EXPECT_NE(resource.text(L"LegalCopyright").find(L"MIT licence"), std::wstring::npos);
  }
}

}  // namespace
