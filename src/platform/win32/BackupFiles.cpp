// The Windows side of the tool's own folder: its place under the program data of all users, a
// folder that only the user, the system and the administrators can open (one that was there
// already is refused when its access list lets anyone else write in it), files made in it only
// when new, and the user's name. A reparse point (a link or a junction) at a path is never
// followed.
//
// wchar_t is 16 bits here, so char16_t texts cross the API by a pointer cast.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>

#include "platform/ToolPlatform.h"

namespace platform {

namespace {

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The calling user's TOKEN_USER, in room of its own; empty when it cannot be read.
std::string tokenUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string room(size, '\0');
  if (size == 0 || !GetTokenInformation(token, TokenUser, &room[0], size, &size)) room.clear();
  CloseHandle(token);
  return room;
}

PSID userOf(std::string& room) {
  return room.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(&room[0])->User.Sid;
}

// The calling user's SID in its text form ("S-1-5-21-..."), or empty.
std::wstring userSid() {
  std::string room = tokenUser();
  wchar_t* sid = nullptr;
  if (userOf(room) == nullptr || !ConvertSidToStringSidW(userOf(room), &sid)) return L"";
  std::wstring text = sid;
  LocalFree(sid);
  return text;
}

// Creates the folder with an access list of its own, inherited by what is made in it: full
// access for the system, the administrators and the calling user, nothing for anyone else.
bool createPrivateDirectory(const wchar_t* path) {
  const std::wstring sid = userSid();
  const std::wstring descriptor =
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)" + (sid.empty() ? L"" : L"(A;OICI;FA;;;" + sid + L")");
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1,
                                                            &security, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), security, FALSE};
  const bool made = CreateDirectoryW(path, &attributes) != FALSE;
  const DWORD error = GetLastError();
  LocalFree(security);
  SetLastError(error);
  return made;
}

// Rights that let a holder put a file or a link into a folder, or change one there, or give
// itself such rights; on a file inheritable from it, rights to change the file.
constexpr ACCESS_MASK kWritingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                       FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                       WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether the SID is one the folder may let write: the system, the administrators, the calling
// user, or "the creator" of what is made in it (who is the calling user when it makes a backup).
bool trustedWriter(PSID sid, PSID user) {
  if (user != nullptr && EqualSid(sid, user)) return true;
  for (const WELL_KNOWN_SID_TYPE type :
       {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid}) {
    BYTE room[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(room);
    if (CreateWellKnownSid(type, nullptr, room, &size) && EqualSid(sid, room)) return true;
  }
  return false;
}

// Whether the folder's access list lets nobody but the trusted write in it: no list at all lets
// everyone. kFailed, with the last error set, when the list cannot be read.
PrivateFolder folderAccess(const wchar_t* path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR security = nullptr;
  const DWORD read = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, &acl, nullptr, &security);
  if (read != ERROR_SUCCESS) {
    SetLastError(read);
    return PrivateFolder::kFailed;
  }
  std::string userRoom = tokenUser();
  const PSID user = userOf(userRoom);
  PrivateFolder verdict = acl == nullptr ? PrivateFolder::kNotPrivate : PrivateFolder::kReady;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount && verdict == PrivateFolder::kReady; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // a denial grants nothing
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kWritingRights) != 0 && !trustedWriter(sid, user)) {
      verdict = PrivateFolder::kNotPrivate;
    }
  }
  LocalFree(security);
  return verdict;
}

}  // namespace

bool machineBackupFolder(std::u16string& path) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return false;
  }
  std::u16string text(reinterpret_cast<const char16_t*>(folder));
  if (text.empty()) return false;
  if (text.back() != u'\\') text.push_back(u'\\');
  path = text + u"vekdb\\backups";
  return true;
}

PrivateFolder preparePrivateFolder(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return PrivateFolder::kFailed;
  }
  std::u16string folder(path);
  while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  if (!createPrivateDirectory(wide(folder.c_str()))) {
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
      // Each missing folder above it is made as usual, as mkdir -p does.
      for (std::size_t at = folder.find_first_of(u"\\/", 3); at != std::u16string::npos;
           at = folder.find_first_of(u"\\/", at + 1)) {
        (void)CreateDirectoryW(wide(folder.substr(0, at).c_str()), nullptr);
      }
      error = createPrivateDirectory(wide(folder.c_str())) ? ERROR_SUCCESS : GetLastError();
    }
    if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
      SetLastError(error);
      return PrivateFolder::kFailed;
    }
  }
  const DWORD attributes = GetFileAttributesW(wide(folder.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return PrivateFolder::kFailed;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return PrivateFolder::kNotAFolder;
  }
  // A folder made here passes; one that was there may let others put files or links in it.
  return folderAccess(wide(folder.c_str()));
}

NewFileResult createPrivateFile(const char16_t* path, FileIdentity* identity) {
  // CREATE_NEW never opens what is there, a reparse point included; the file takes the folder's
  // access list.
  return createNewFile(path, identity);
}

bool appendToPrivateFile(const char16_t* path, const char* text, std::size_t size) {
  if (path == nullptr || text == nullptr || size > MAXDWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HANDLE file = CreateFileW(wide(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool written = GetFileInformationByHandle(file, &info) &&
                 (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  DWORD done = 0;
  // One write of the whole line, so that another process's line never lands inside it.
  written =
      written && WriteFile(file, text, static_cast<DWORD>(size), &done, nullptr) && done == size;
  const DWORD error = written ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (!written) SetLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
  return written;
}

bool processUserName(std::string& name) {
  wchar_t buffer[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(buffer, &size)) return false;
  char text[4 * 257] = {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, buffer, -1, text, sizeof(text), nullptr, nullptr);
  if (length <= 1) return false;
  name.assign(text, static_cast<std::size_t>(length - 1));
  return true;
}

}  // namespace platform
