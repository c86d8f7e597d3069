// The mapping from the engine's primary result codes to the library's result codes. The codes
// themselves are part of the C interface (vekdb.h).
#pragma once

#include <cstdint>

#include "vekdb.h"

namespace VEKWrapper {

// The connection never enables extended result codes, so only primary codes arrive here.
int32_t mapEngineResult(int32_t engineCode);

}  // namespace VEKWrapper
