/*
 * vekdb.h - read and prune the machine-wide product installation database.
 *
 * Conventions of this interface
 * -----------------------------
 * Sessions.  vekDbCreateSession hands out a handle text; pass that same pointer to every other
 *   function.  Sessions are told apart by the handle's address, never by its characters: a copy
 *   of the text at another address is an unknown handle (VEKDB_NO_SESSION).
 * Nulls.  Every pointer argument is required unless stated otherwise; a null one gives
 *   VEKDB_INVALID_ARGUMENT (a null session gives VEKDB_NO_SESSION, except for vekDbCloseSession).
 * Ownership.  The session owns everything the library hands out through it: the handle text,
 *   every text, every TopLevelProduct record, every array and every count.  All of it stays valid
 *   until vekDbCloseSession for that session frees it.  Callers free nothing and must not touch
 *   any of it after the close.  Each call hands out new blocks; nothing is reused.
 * Texts.  All texts, in and out, are NUL-terminated UTF-8.
 * Threads.  The library starts no threads and takes no locks: callers serialize all calls into
 *   the library, across all sessions.  Other processes may use the same database file at the
 *   same time; the library waits out their locks within fixed bounds and then gives VEKDB_BUSY.
 * Results.  Every function returns one of the VEKDB_* result codes below.
 */
#ifndef VEKDB_H
#define VEKDB_H

#include <stdint.h>

#if defined(_WIN32)
#define VEKDB_CALL __cdecl
#if defined(VEKDB_BUILDING_DLL)
#define VEKDB_API __declspec(dllexport)
#elif defined(VEKDB_STATIC)
#define VEKDB_API
#else
#define VEKDB_API __declspec(dllimport)
#endif
#else
#define VEKDB_CALL
#define VEKDB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
  VEKDB_OK = 0,
  VEKDB_INVALID_ARGUMENT = 1, /* a required pointer is null, or the family is neither 0 nor 1 */
  VEKDB_OUT_OF_MEMORY = 5,
  VEKDB_IO_ERROR = 6,           /* I/O error, full disk, or a file that is not a database */
  VEKDB_CORRUPT = 7,            /* the database file is malformed */
  VEKDB_CONSTRAINT = 8,         /* a constraint was violated */
  VEKDB_NOT_FOUND = 10,         /* nothing matched, or an install directory that does not exist */
  VEKDB_PERMISSION_DENIED = 11, /* no permission, read-only database, file cannot be opened */
  VEKDB_FAILED = 12,            /* any other failure of the database engine */
  VEKDB_BUSY = 14,              /* the database stayed locked by another connection */
  VEKDB_NO_SESSION = 20         /* the session handle is not registered */
};

/* Processor family of a product; the database stores 0 as "32Bit" and 1 as "64Bit".  Every other
 * value, negative ones included, names no family. */
typedef int32_t ProcessorFamily;
enum { Family32Bit = 0, Family64Bit = 1, FamilyNotGiven = 2 };

/* Index of the meta-information key that vekDbGetProductMetaInfo reads.  An index outside 0..9
 * reads the empty key text. */
typedef int32_t MetaInfoKey;
enum {
  MetaInfoKeyAppLaunch = 0,               /* "AppLaunch" */
  MetaInfoKeyInstallLang = 1,             /* "InstallLang" */
  MetaInfoKeyLatestInstalledVersion = 2,  /* "LatestInstalledVersion" */
  MetaInfoKeyBaseVersion = 3,             /* "BaseVersion" */
  MetaInfoKeyPlatform = 4,                /* "Platform" */
  MetaInfoKeyConflictingProcesses = 5,    /* "ConflictingProcesses" */
  MetaInfoKeyConflictingProcessesXML = 6, /* "ConflictingProcessesXML" */
  MetaInfoKeyName = 7,                    /* "Name" */
  MetaInfoKeyBuildVersion = 8,            /* "BuildVersion" */
  MetaInfoKeyRVQConfigLEID = 9            /* "RVQConfig.LEID" */
};

/* The same indexes under their short names, as callers of the interface name them.  Both
 * spellings stay: the prefixed ones for the callers already built with them, and for code whose
 * own global names clash with these plain words (Name, Platform): such code defines
 * VEKDB_NO_SHORT_KEY_NAMES before it includes this header and uses the prefixed names alone. */
#ifndef VEKDB_NO_SHORT_KEY_NAMES
enum {
  AppLaunch = MetaInfoKeyAppLaunch,
  InstallLang = MetaInfoKeyInstallLang,
  LatestInstalledVersion = MetaInfoKeyLatestInstalledVersion,
  BaseVersion = MetaInfoKeyBaseVersion,
  Platform = MetaInfoKeyPlatform,
  ConflictingProcesses = MetaInfoKeyConflictingProcesses,
  ConflictingProcessesXML = MetaInfoKeyConflictingProcessesXML,
  Name = MetaInfoKeyName,
  BuildVersion = MetaInfoKeyBuildVersion,
  RVQConfigLEID = MetaInfoKeyRVQConfigLEID
};
#endif

/* One installed product that no other product references.  On the 32-bit build: 16 bytes, four
 * 32-bit fields at offsets 0, 4, 8 and 12. */
typedef struct TopLevelProduct {
  const char* sapCode;             /* product code */
  const char* productVersion;      /* product version */
  ProcessorFamily processorFamily; /* 0 or 1 */
  const char* status;              /* decimal text of the stored status; empty for none */
} TopLevelProduct;

/* Opens a session.  writable nonzero opens the database read-write and creates the file when it
 * is missing (a file the session created is deleted again at close while the path still names
 * that file and it holds nothing but the schema); zero opens it read-only.  On VEKDB_OK
 * *outSession receives the handle; on any other result *outSession is left as it was.
 * A writable session on a file the caller may not write (no write permission on the file or its
 * folder, a read-only file system) still opens with VEKDB_OK and reads as usual: the caller
 * learns of it at the first removal, which gives VEKDB_PERMISSION_DENIED and changes nothing.
 * Several processes may open the file at the same moment; when another one creates or upgrades
 * the schema meanwhile, this open uses its work.  Something at the path that is neither a file
 * nor a folder (a FIFO, a device) gives VEKDB_IO_ERROR without being opened.  A file of a newer
 * layout opens only when its compatibility version is a number this library reaches; any other
 * gives VEKDB_FAILED and stays untouched. */
VEKDB_API int32_t VEKDB_CALL vekDbCreateSession(const char** outSession, int32_t writable);

/* Closes the session and frees everything handed out through it. */
VEKDB_API int32_t VEKDB_CALL vekDbCloseSession(const char* session);

/* Reads the product's meta-information value under the key that metaInfoKey selects.  On every
 * result after the session was found, *outValue receives a new text: the value on VEKDB_OK, the
 * empty text otherwise. */
VEKDB_API int32_t VEKDB_CALL vekDbGetProductMetaInfo(const char* session, const char* sapCode,
                                                     const char* version,
                                                     ProcessorFamily processorFamily,
                                                     MetaInfoKey metaInfoKey,
                                                     const char** outValue);

/* Reads the product's install directory and confirms that it exists.  *outInstallDir receives a
 * new text as for vekDbGetProductMetaInfo; when the stored directory does not exist the result is
 * VEKDB_NOT_FOUND and the text holds the stored path. */
VEKDB_API int32_t VEKDB_CALL vekDbGetProductInstallDir(const char* session, const char* sapCode,
                                                       const char* version,
                                                       ProcessorFamily processorFamily,
                                                       const char** outInstallDir);

/* Lists the installed products that no product references.  On VEKDB_OK *outProducts receives
 * an array of *(*outCount) record pointers (at least one, no terminating null); on any other
 * result both places are left as they were.  The list is complete or the call fails: when the
 * question whether a product is referenced cannot be answered (VEKDB_BUSY, VEKDB_IO_ERROR,
 * VEKDB_CORRUPT, VEKDB_OUT_OF_MEMORY, VEKDB_FAILED), that is the result.  Products whose stored
 * family is neither "32Bit" nor "64Bit" are never listed. */
VEKDB_API int32_t VEKDB_CALL vekDbGetAllTopLevelProducts(const char* session,
                                                         TopLevelProduct*** outProducts,
                                                         int32_t** outCount);

/* Removes the product with its packages, meta-information, the references it holds and, level
 * by level, every product that no other product uses (also when another process removes some
 * of the same products at the same moment).  Gives VEKDB_OK also when nothing was installed,
 * and on a read-only session, which deletes nothing.  There is no transaction around the
 * removal.  When the file stays locked (VEKDB_BUSY), cannot be read or written (VEKDB_IO_ERROR,
 * a full disk among them), is damaged (VEKDB_CORRUPT) or memory runs out, and on a writable
 * session when a delete is refused (VEKDB_PERMISSION_DENIED for a file the caller may not write;
 * the engine's code when, say, another program's trigger refuses it), the removal stops there
 * and gives that code; the deletes made before stay, and calling again finishes the removal.
 * What the removal reads for itself is released when it returns. */
VEKDB_API int32_t VEKDB_CALL vekDbDeleteTopLevelProduct(const char* session, const char* sapCode,
                                                        const char* version,
                                                        ProcessorFamily processorFamily);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#define VEKDB_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VEKDB_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define VEKDB_CONCAT_(a, b) a##b
#define VEKDB_CONCAT(a, b) VEKDB_CONCAT_(a, b)
#define VEKDB_STATIC_ASSERT(cond, msg) \
  typedef char VEKDB_CONCAT(vekdb_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#include <stddef.h>
VEKDB_STATIC_ASSERT(sizeof(TopLevelProduct) == 16, "TopLevelProduct is 16 bytes");
VEKDB_STATIC_ASSERT(offsetof(TopLevelProduct, sapCode) == 0, "sapCode at offset 0");
VEKDB_STATIC_ASSERT(offsetof(TopLevelProduct, productVersion) == 4, "productVersion at 4");
VEKDB_STATIC_ASSERT(offsetof(TopLevelProduct, processorFamily) == 8, "processorFamily at 8");
VEKDB_STATIC_ASSERT(offsetof(TopLevelProduct, status) == 12, "status at 12");
#endif

#endif /* VEKDB_H */
