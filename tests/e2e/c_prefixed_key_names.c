/* A C caller whose own global names are the plain words that name the key indexes: with
 * VEKDB_NO_SHORT_KEY_NAMES the header leaves them to it. Compiled only; the build fails when the
 * header declares them anyway. */
#define VEKDB_NO_SHORT_KEY_NAMES
#include "vekdb.h"

const char* Name = "the caller's own";
int Platform = 64;

VEKDB_STATIC_ASSERT(MetaInfoKeyName == 7, "the prefixed names stay");

MetaInfoKey callerKey(void) { return Platform == 64 ? MetaInfoKeyName : MetaInfoKeyPlatform; }
