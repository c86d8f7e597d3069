/*
 * Turns path texts into a root and a list of components, so that containment becomes an
 * element-by-element comparison instead of a text prefix test. A path is classified by its opening
 * characters, its root is cut off, and the rest is split and normalised one component at a time;
 * Windows-style components are upper-cased on the way, so later comparisons are plain equality.
 * Command-line text may first go through the platform's full-path call and then takes the same
 * route. Both arguments of the containment test must come from this route, since the test folds
 * nothing itself.
 */
#include "InstallPaths.h"

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"
#include "util/StringUtils.h"

namespace vekdb_tool {

namespace {

#if defined(_WIN32)
constexpr bool kWindowsSystem = true;
#else
constexpr bool kWindowsSystem = false;
#endif

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isWindowsSeparator(char c) { return c == '\\' || c == '/'; }

// C:\ or C:/ and what follows.
bool hasDrive(const std::string& path) {
  // The size test comes first to keep the three indexes in range. "C:dir" fails on its third
  // character: it is relative to a folder on that drive, not absolute.
  return path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' &&
         isWindowsSeparator(path[2]);
}

// \\server\share; on Windows //server/share as well.
bool isShare(const std::string& path) {
  if (path.size() < 2) return false;
  if (path[0] == '\\' && path[1] == '\\') return true;
  return kWindowsSystem && isWindowsSeparator(path[0]) && isWindowsSeparator(path[1]);
}

// A component as Windows compares it: each code point in its upper-case form (the simple
// mapping, as the file systems' own tables have it). A byte outside valid UTF-8 stands for
// itself.
std::string upperCase(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t codePoint = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, left, &codePoint);
    // Nothing could be decoded here: one byte is copied and skipped, so the loop still advances
    // and decoding resumes at the next byte.
    if (length <= 0) {
      out.push_back(static_cast<char>(*bytes));
      ++bytes;
      --left;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    // The upper-case form may take a different number of bytes than the original, so the result is
    // appended rather than written in place; four bytes hold any UTF-8 code point.
    const utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_toupper(codePoint), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    bytes += length;
    left -= length;
  }
  return out;
}

void addComponent(ComparedPath& compared, std::string component, bool windows) {
  if (component.empty() || component == ".") return;
  if (component == "..") {
    // With no component left, ".." is dropped, so a path cannot climb above its root.
    if (!compared.components.empty()) compared.components.pop_back();
    return;
  }
  compared.components.push_back(windows ? upperCase(component) : std::move(component));
}

// Example: root "C:" with rest "Apps\.\Old\..\Editor" ends as APPS, EDITOR: "." is dropped and
// ".." removes OLD.
ComparedPath split(const std::string& root, const std::string& rest, bool windows) {
  ComparedPath compared{root, {}};
  std::string component;
  for (const char c : rest) {
    if (windows ? isWindowsSeparator(c) : c == '/') {
      addComponent(compared, std::move(component), windows);
      // A moved-from string has an unspecified value, so it is emptied before the next component
      // is collected.
      component.clear();
    } else {
      component.push_back(c);
    }
  }
  // The last component has no separator after it; after a trailing separator this adds an empty
  // one, which is dropped.
  addComponent(compared, std::move(component), windows);
  return compared;
}

}  // namespace

std::optional<ComparedPath> comparedPath(const std::string& path) {
  if (hasDrive(path)) {
    const char drive = path[0] >= 'a' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
    return split(std::string(1, drive) + ":", path.substr(3), true);
  }
  if (isShare(path)) return split("\\\\", path.substr(2), true);
  if (!kWindowsSystem && !path.empty() && path[0] == '/') return split("/", path.substr(1), false);
  return std::nullopt;
}

std::optional<ComparedPath> comparedArgumentPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Windows makes every path absolute by its own rules (\dir on the current drive, C:dir in
  // that drive's folder); elsewhere an absolute path of either style is taken as it stands.
  if (!kWindowsSystem) {
    if (std::optional<ComparedPath> absolute = comparedPath(path)) return absolute;
  }
  std::u16string wide;
  if (!VAVORadid::StringUtils::utf8ToUtf16(path.c_str(), wide)) return std::nullopt;
  // The first call asks for the buffer size and the second fills it. A second result that does not
  // fit in that size is refused rather than used cut short.
  const int32_t needed = platform::fullPathName(wide.c_str(), nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::u16string full(static_cast<std::size_t>(needed), u'\0');
  const int32_t length = platform::fullPathName(wide.c_str(), &full[0], needed);
  if (length <= 0 || length >= needed) return std::nullopt;
  full.resize(static_cast<std::size_t>(length));
  std::string text;
  if (!VAVORadid::StringUtils::utf16ToUtf8(full.c_str(), text)) return std::nullopt;
  return comparedPath(text);
}

bool holds(const ComparedPath& folder, const ComparedPath& path) {
  // The length test also keeps the loop's index within path. A folder with no components, such as
  // "C:\", holds each path with the same root.
  if (folder.root != path.root || folder.components.size() > path.components.size()) return false;
  for (std::size_t i = 0; i < folder.components.size(); ++i) {
    if (folder.components[i] != path.components[i]) return false;
  }
  return true;
}

}  // namespace vekdb_tool
