// The mapping of the engine's result codes to the library's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>

#include "api/ResultCodes.h"

namespace vekdb_test {
namespace {

// The numbers are the C interface: callers built long ago compare against them.
static_assert(VEKDB_OK == 0);
// Checked at compile time, so a renumbered constant stops the build. The values are not
// consecutive, which is why each is pinned by itself: a constant put in between must not shift the
// ones after it.
static_assert(VEKDB_INVALID_ARGUMENT == 1);
static_assert(VEKDB_OUT_OF_MEMORY == 5);
static_assert(VEKDB_IO_ERROR == 6);
static_assert(VEKDB_CORRUPT == 7);
static_assert(VEKDB_CONSTRAINT == 8);
static_assert(VEKDB_NOT_FOUND == 10);
static_assert(VEKDB_PERMISSION_DENIED == 11);
static_assert(VEKDB_FAILED == 12);
static_assert(VEKDB_BUSY == 14);
static_assert(VEKDB_NO_SESSION == 20);

TEST(ResultCodesTest, EveryEngineCodeMapsAsListed) {
  // Plain integers on both sides, so that the table can also hold values that are no engine code
  // at all.
  struct Case {
    int32_t engine;
    int32_t expected;
  };
  // SQLITE_LOCKED gives the general failure although SQLITE_BUSY has a code of its own. Extended
  // codes keep their primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, that is 5 + 2 *
  // 256, where 5 is SQLITE_BUSY. A mapping that masked the low byte would report busy; the
  // expected result is VEKDB_FAILED.
  const Case cases[] = {
      {SQLITE_OK, VEKDB_OK},
      {SQLITE_ROW, VEKDB_OK},
      {SQLITE_DONE, VEKDB_OK},
      {SQLITE_PERM, VEKDB_PERMISSION_DENIED},
      {SQLITE_READONLY, VEKDB_PERMISSION_DENIED},
      {SQLITE_CANTOPEN, VEKDB_PERMISSION_DENIED},
      {SQLITE_AUTH, VEKDB_PERMISSION_DENIED},
      {SQLITE_BUSY, VEKDB_BUSY},
      {SQLITE_NOMEM, VEKDB_OUT_OF_MEMORY},
      {SQLITE_IOERR, VEKDB_IO_ERROR},
      {SQLITE_FULL, VEKDB_IO_ERROR},
      {SQLITE_NOTADB, VEKDB_IO_ERROR},
      {SQLITE_CORRUPT, VEKDB_CORRUPT},
      {SQLITE_NOTFOUND, VEKDB_NOT_FOUND},
      {SQLITE_EMPTY, VEKDB_NOT_FOUND},
      {SQLITE_CONSTRAINT, VEKDB_CONSTRAINT},
      // The remaining primary codes.
      {SQLITE_ERROR, VEKDB_FAILED},
      {SQLITE_INTERNAL, VEKDB_FAILED},
      {SQLITE_ABORT, VEKDB_FAILED},
      {SQLITE_LOCKED, VEKDB_FAILED},
      {SQLITE_INTERRUPT, VEKDB_FAILED},
      {SQLITE_PROTOCOL, VEKDB_FAILED},
      {SQLITE_SCHEMA, VEKDB_FAILED},
      {SQLITE_TOOBIG, VEKDB_FAILED},
      {SQLITE_MISMATCH, VEKDB_FAILED},
      {SQLITE_MISUSE, VEKDB_FAILED},
      {SQLITE_NOLFS, VEKDB_FAILED},
      {SQLITE_FORMAT, VEKDB_FAILED},
      {SQLITE_RANGE, VEKDB_FAILED},
      {SQLITE_NOTICE, VEKDB_FAILED},
      {SQLITE_WARNING, VEKDB_FAILED},
      // Values no primary code has, extended codes included: never mistaken for their family.
      {-1, VEKDB_FAILED},
      {99, VEKDB_FAILED},
      {102, VEKDB_FAILED},
      {SQLITE_BUSY_SNAPSHOT, VEKDB_FAILED},
      {SQLITE_IOERR_READ, VEKDB_FAILED},
      {SQLITE_CANTOPEN_NOTEMPDIR, VEKDB_FAILED},
      {SQLITE_CONSTRAINT_PRIMARYKEY, VEKDB_FAILED},
      {INT32_MIN, VEKDB_FAILED},
      {INT32_MAX, VEKDB_FAILED},
  };
  for (const Case& c : cases) {
    // All rows share the one EXPECT below, so the trace is what tells which engine code failed.
    SCOPED_TRACE(c.engine);
    EXPECT_EQ(VEKWrapper::mapEngineResult(c.engine), c.expected);
  }
}

}  // namespace
}  // namespace vekdb_test
