/*
 * Looks up a key text by its index, within bounds.
 */
#include "records/MetaInfoKeys.h"

namespace VEKWrapper {

const char* metaInfoKeyText(int32_t index) {
  // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends.
  return static_cast<uint32_t>(index) < kMetaInfoKeyCount ? kMetaInfoKeyTexts[index] : "";
}

}  // namespace VEKWrapper
