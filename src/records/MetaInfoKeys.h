// The meta-information key texts: the ones the MetaInfoKey indexes of the interface select, and
// the ones that only the library reads by name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vekdb.h"

namespace VEKWrapper {

// Indexed by MetaInfoKey.
inline constexpr std::size_t kMetaInfoKeyCount = RVQConfigLEID + 1;
inline constexpr std::array<const char*, kMetaInfoKeyCount> kMetaInfoKeyTexts = {
    "AppLaunch",    "InstallLang",          "LatestInstalledVersion",  "BaseVersion",
    "Platform",     "ConflictingProcesses", "ConflictingProcessesXML", "Name",
    "BuildVersion", "RVQConfig.LEID",
};

// The key text of an index; every index outside the table, negative ones included, reads the
// empty key.
const char* metaInfoKeyText(int32_t index);

// Keys the removal follows.
inline constexpr const char* kLatestInstalledVersionKey = kMetaInfoKeyTexts[LatestInstalledVersion];
inline constexpr const char* kBaseVersionKey = kMetaInfoKeyTexts[BaseVersion];
// The install directory, which no index selects; only its own lookup reads it.
inline constexpr const char* kInstallDirKey = "InstallDir";

}  // namespace VEKWrapper
