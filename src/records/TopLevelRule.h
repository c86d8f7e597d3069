// What makes an installed product top-level, for the listing and for every reader that must
// agree with it.
#pragma once

#include "records/RecordFilter.h"

namespace VEKWrapper {

// Top-level: the product row's family text names a family, and no reference row names the
// product as the one used, whether or not the product named as using it is installed. A row of
// no family is never asked about, so never listed.
inline bool isTopLevelProduct(ProcessorFamily family, bool namedAsUsed) {
  return isGivenFamily(family) && !namedAsUsed;
}

}  // namespace VEKWrapper
