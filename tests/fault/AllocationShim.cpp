// The replacements forward to glibc's own allocator under its internal names, so that blocks
// from either side can be freed by the other (the engine frees with free what it got from
// malloc, glibc's realloc may meet a block of ours). Linked into the executable, they take the
// place of glibc's for every shared library the program loads.
#include "fault/AllocationShim.h"

#include <errno.h>
#include <execinfo.h>

#include <cstddef>
#include <new>

// NOLINTBEGIN(bugprone-reserved-identifier): glibc exports these for replacements like ours
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace vekdb_test::allocation {
namespace {

constexpr int kMaxFrames = 64;
// backtrace's own frame and the replaced entry point sit above the caller.
constexpr int kShimFrames = 2;

// Constant-initialised: allocations run before any constructor of this program does.
struct State {
  bool armed;
  bool capturing;  // inside backtrace, whose allocations must neither count nor fail
  bool failed;
  FailureMode mode;
  long target;
  long count;
  int frameCount;
  void* frames[kMaxFrames];
};
State state;

__attribute__((noinline)) bool shouldFail() {
  if (!state.armed || state.capturing) return false;
  const long n = ++state.count;
  const bool fail = (state.mode == FailureMode::kOnce && n == state.target) ||
                    (state.mode == FailureMode::kFromThenOn && n >= state.target);
  if (fail && !state.failed) {
    state.failed = true;
    state.capturing = true;
    state.frameCount = backtrace(state.frames, kMaxFrames);
    state.capturing = false;
  }
  return fail;
}

bool isPowerOfTwo(std::size_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Inlined into the entry points, so that the captured stack holds exactly two frames of ours.
__attribute__((always_inline)) inline void* allocateOrNull(std::size_t size) {
  if (shouldFail()) return nullptr;
  return __libc_malloc(size == 0 ? 1 : size);
}

__attribute__((always_inline)) inline void* allocateAlignedOrNull(std::size_t size,
                                                                  std::align_val_t alignment) {
  if (shouldFail()) return nullptr;
  return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

__attribute__((always_inline)) inline void* allocateOrThrow(std::size_t size) {
  void* block = allocateOrNull(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

__attribute__((always_inline)) inline void* allocateAlignedOrThrow(std::size_t size,
                                                                   std::align_val_t alignment) {
  void* block = allocateAlignedOrNull(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void prepare() {
  // The first call loads the unwinder, which allocates.
  void* frames[4];
  (void)backtrace(frames, 4);
}

void arm(FailureMode mode, long n) {
  state.mode = mode;
  state.target = n;
  state.count = 0;
  state.failed = false;
  state.frameCount = 0;
  state.armed = true;
}

long disarm() {
  state.armed = false;
  return state.count;
}

bool failed() { return state.failed; }

void* const* failureFrames(int& count) {
  count = state.frameCount > kShimFrames ? state.frameCount - kShimFrames : 0;
  return state.frames + kShimFrames;
}

}  // namespace vekdb_test::allocation

using vekdb_test::allocation::allocateAlignedOrNull;
using vekdb_test::allocation::allocateAlignedOrThrow;
using vekdb_test::allocation::allocateOrNull;
using vekdb_test::allocation::allocateOrThrow;
using vekdb_test::allocation::isPowerOfTwo;
using vekdb_test::allocation::shouldFail;

extern "C" {

void* malloc(std::size_t size) {
  if (shouldFail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (shouldFail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  // A size of zero frees the block: nothing is allocated that could fail.
  if (!(block != nullptr && size == 0) && shouldFail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

void free(void* block) { __libc_free(block); }

void* memalign(std::size_t alignment, std::size_t size) {
  if (shouldFail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (shouldFail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  if (shouldFail()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAlignedOrNull(size, alignment);
}

void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  __libc_free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  __libc_free(block);
}
