/* A caller written in C: includes the public header, links the shared library, and runs a
 * session through it. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vekdb.h"

/* The key indexes under the names callers use, with the values the library reads them as. */
VEKDB_STATIC_ASSERT(AppLaunch == 0 && MetaInfoKeyAppLaunch == 0, "AppLaunch is 0");
VEKDB_STATIC_ASSERT(InstallLang == 1 && MetaInfoKeyInstallLang == 1, "InstallLang is 1");
VEKDB_STATIC_ASSERT(LatestInstalledVersion == 2 && MetaInfoKeyLatestInstalledVersion == 2,
                    "LatestInstalledVersion is 2");
VEKDB_STATIC_ASSERT(BaseVersion == 3 && MetaInfoKeyBaseVersion == 3, "BaseVersion is 3");
VEKDB_STATIC_ASSERT(Platform == 4 && MetaInfoKeyPlatform == 4, "Platform is 4");
VEKDB_STATIC_ASSERT(ConflictingProcesses == 5 && MetaInfoKeyConflictingProcesses == 5,
                    "ConflictingProcesses is 5");
VEKDB_STATIC_ASSERT(ConflictingProcessesXML == 6 && MetaInfoKeyConflictingProcessesXML == 6,
                    "ConflictingProcessesXML is 6");
VEKDB_STATIC_ASSERT(Name == 7 && MetaInfoKeyName == 7, "Name is 7");
VEKDB_STATIC_ASSERT(BuildVersion == 8 && MetaInfoKeyBuildVersion == 8, "BuildVersion is 8");
VEKDB_STATIC_ASSERT(RVQConfigLEID == 9 && MetaInfoKeyRVQConfigLEID == 9, "RVQConfigLEID is 9");

static int failures = 0;

/* Goes on after a failure, so that one run reports every failed check; main turns the count into
   the exit status. */
static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  /* A writable array and not a pointer to a literal, because mkdtemp replaces the X characters in
     place. */
  char folder[] = "/tmp/vekdb-c-caller-XXXXXX";
  const char* session = NULL;
  const char* value = NULL;
  TopLevelProduct** products = NULL;
  int32_t* count = NULL;
  char databasePath[512];

  /* Status 2 tells a missing folder apart from failed checks, which end with 1. */
  if (mkdtemp(folder) == NULL) return 2;
  /* Set before the first session is created, since the library looks for its database under this
     folder. */
  setenv("CommonProgramFiles(x86)", folder, 1);
  snprintf(databasePath, sizeof databasePath, "%s/Zarbo/vorn/qzvek.db", folder);

  expect(vekDbCreateSession(NULL, 1) == VEKDB_INVALID_ARGUMENT, "null outSession refused");
  expect(vekDbCreateSession(&session, 1) == VEKDB_OK, "writable session opens");
  /* 32 hexadecimal digits, 4 hyphens and 2 braces make 38. The null test comes first because
     strlen must not get a null pointer. */
  expect(session != NULL && strlen(session) == 38, "handle is a 38-character GUID text");
  expect(access(databasePath, F_OK) == 0, "database file created");

  expect(
      vekDbGetProductMetaInfo(session, "ABC", "1.0", Family64Bit, Name, &value) == VEKDB_NOT_FOUND,
      "no value in a new database");
  /* The output starts as NULL, so this shows that the call set it although it found nothing. */
  expect(value != NULL && value[0] == '\0', "empty text handed out");
  expect(vekDbGetAllTopLevelProducts(session, &products, &count) == VEKDB_NOT_FOUND,
         "no products in a new database");
  /* Removing what is absent counts as success, unlike the lookups above, which answer
     VEKDB_NOT_FOUND. */
  expect(vekDbDeleteTopLevelProduct(session, "ABC", "1.0", Family64Bit) == VEKDB_OK,
         "removing a product that is not installed");
  /* Same product and version as in the call before, so only the family can be the reason for the
     different result. */
  expect(vekDbDeleteTopLevelProduct(session, "ABC", "1.0", 7) == VEKDB_INVALID_ARGUMENT,
         "family 7 refused");

  expect(vekDbCloseSession(session) == VEKDB_OK, "session closes");
  /* The same handle is passed again on purpose: a closed session must no longer be known. */
  expect(vekDbCloseSession(session) == VEKDB_NO_SESSION, "second close refused");
  /* The same path was found right after opening, so its absence now comes from the close and not
     from a wrong path. */
  expect(access(databasePath, F_OK) != 0, "created file deleted at close");

  /* databasePath serves as scratch space from here on, so checks of the file have to come before.
     strcpy puts the folder back each time and strcat adds the rest. rmdir removes only empty
     directories, hence the order from the innermost outward. */
  rmdir(strcat(strcpy(databasePath, folder), "/Zarbo/vorn"));
  rmdir(strcat(strcpy(databasePath, folder), "/Zarbo"));
  rmdir(folder);
  printf("%s\n", failures == 0 ? "c caller: all checks passed" : "c caller: checks failed");
  return failures == 0 ? 0 : 1;
}
