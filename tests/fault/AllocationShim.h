// Makes chosen heap allocations of this process fail: malloc, calloc, realloc, the aligned
// allocators and every form of operator new, in this program and in every shared library it
// loads (the engine among them). A failing malloc returns null with errno ENOMEM, operator new
// throws std::bad_alloc, its nothrow forms return null. Not for builds whose sanitizers own
// malloc.
#pragma once

namespace vekdb_test::allocation {

enum class FailureMode {
  kCountOnly,   // nothing fails; allocations are only counted
  kOnce,        // the n-th allocation fails, every other succeeds
  kFromThenOn,  // the n-th allocation and every later one fail
};

// Loads what capturing a call stack needs, so that a capture inside a failing allocation never
// allocates itself. Call once before the first arm().
void prepare();

// Starts counting allocations from zero; `n` is 1-based.
void arm(FailureMode mode, long n);

// Stops failing and counting; gives the allocations counted since arm().
long disarm();

// Whether an allocation failed since arm().
bool failed();

// The call stack captured when the first allocation failed (innermost first, the shim's own
// frames left out), and its depth.
void* const* failureFrames(int& count);

}  // namespace vekdb_test::allocation
