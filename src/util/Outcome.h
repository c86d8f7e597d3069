// The result of a utility that either succeeds or fails, and that callers must be able to tell
// apart from running out of memory: both fail alike for the utility itself, but only the latter
// is VEKDB_OUT_OF_MEMORY to the caller of the library.
#pragma once

namespace VAVORadid {

class [[nodiscard]] Outcome {
 public:
  // Implicit, so that a utility still returns its plain success flag.
  constexpr Outcome(bool succeeded) : kind_(succeeded ? kSucceeded : kFailed) {}  // NOLINT
  static constexpr Outcome outOfMemory() { return Outcome(kOutOfMemory); }

  constexpr explicit operator bool() const { return kind_ == kSucceeded; }
  constexpr bool isOutOfMemory() const { return kind_ == kOutOfMemory; }

 private:
  enum Kind { kSucceeded, kFailed, kOutOfMemory };
  constexpr explicit Outcome(Kind kind) : kind_(kind) {}
  Kind kind_;
};

}  // namespace VAVORadid
