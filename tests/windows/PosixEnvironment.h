// setenv and unsetenv on the C runtime of Windows, for tests that set the environment.
//
// The variable through which tests point the POSIX stand-in's folder lookup elsewhere points
// the Windows lookup through the platform seam instead: the shell reads no environment.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "platform/PlatformSeam.h"

namespace vekdb_test_environment {

inline void follow(const char* name, const std::u16string& value) {
  if (_stricmp(name, "CommonProgramFiles(x86)") == 0) {
    platform::platformSeam().commonFilesFolder = value;
  }
}

}  // namespace vekdb_test_environment

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  vekdb_test_environment::follow(name, std::filesystem::path(value).u16string());
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
  vekdb_test_environment::follow(name, std::u16string());
  return _putenv_s(name, "");
}
