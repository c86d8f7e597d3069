/*
 * Holds the process's one seam object, created on first use.
 */
#include "platform/PlatformSeam.h"

namespace platform {

PlatformSeam& platformSeam() {
  static PlatformSeam seam;
  return seam;
}

}  // namespace platform
