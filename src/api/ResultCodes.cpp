/*
 * Translates the engine's result codes into the library's own through a single switch, holding no
 * state.
 */
#include "api/ResultCodes.h"

namespace VEKWrapper {

namespace {
// The engine's primary codes, by value, so that this leaf needs no engine header.
enum EngineCode : int32_t {
  kOk = 0,
  kPerm = 3,
  kBusy = 5,
  kNoMem = 7,
  kReadOnly = 8,
  kIoErr = 10,
  kCorrupt = 11,
  kNotFound = 12,
  kFull = 13,
  kCantOpen = 14,
  kEmpty = 16,
  kConstraint = 19,
  kAuth = 23,
  kNotADb = 26,
  kRow = 100,
  kDone = 101,
};
}  // namespace

int32_t mapEngineResult(int32_t engineCode) {
  switch (engineCode) {
    // A delivered row (100) and a finished statement (101) are both steps that went well, so they
    // count as success just like 0.
    case kOk:
    case kRow:
    case kDone:
      return VEKDB_OK;
    case kPerm:
    case kReadOnly:
    case kCantOpen:
    case kAuth:
      return VEKDB_PERMISSION_DENIED;
    case kBusy:
      return VEKDB_BUSY;
    case kNoMem:
      return VEKDB_OUT_OF_MEMORY;
    case kIoErr:
    case kFull:
    case kNotADb:
      return VEKDB_IO_ERROR;
    case kCorrupt:
      return VEKDB_CORRUPT;
    case kNotFound:
    case kEmpty:
      return VEKDB_NOT_FOUND;
    case kConstraint:
      return VEKDB_CONSTRAINT;
    // The whole number is compared, not its low byte, so an extended code such as 266 (10 + 256)
    // would land here and not at kIoErr.
    default:
      return VEKDB_FAILED;
  }
}

}  // namespace VEKWrapper
