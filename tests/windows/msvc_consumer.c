/* A caller of vekdb.dll built as Microsoft's tools build one: compiled for the MSVC target and
 * linked by lld-link against lib\vekdb.lib of the zip alone. Microsoft's C runtime is not at
 * hand, so the program does without one: its own entry point, and kernel32 for output and exit.
 * It calls the six functions on the machine-wide database, in a writable session that creates
 * the file when it is missing and deletes it again at close, and prints what each gave. */
#include <stddef.h>
#include <stdint.h>

#include "vekdb.h"

#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int status);

static void print(const char* text) {
  unsigned long size = 0;
  unsigned long written = 0;
  while (text[size] != '\0') ++size;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, NULL);
}

static void printNumber(int32_t number) {
  char digits[12];
  int at = (int)sizeof digits - 1;
  uint32_t rest = number < 0 ? 0U - (uint32_t)number : (uint32_t)number;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + rest % 10U);
    rest /= 10U;
  } while (rest != 0U);
  if (number < 0) digits[--at] = '-';
  print(digits + at);
}

/* Prints "NAME gave CODE" and whether the code is one the call may give here. */
static int expect(const char* name, int32_t result, int32_t allowed, int32_t alsoAllowed) {
  const int fits = result == allowed || result == alsoAllowed;
  print(name);
  print(" gave ");
  printNumber(result);
  print(fits ? "\r\n" : " (unexpected)\r\n");
  return fits;
}

void __cdecl consumerMain(void) {
  const char* session = NULL;
  const char* value = NULL;
  const char* directory = NULL;
  TopLevelProduct** products = NULL;
  int32_t* count = NULL;
  int fine = expect("vekDbCreateSession", vekDbCreateSession(&session, 1), VEKDB_OK, VEKDB_OK);
  if (!fine) ExitProcess(1);
  fine &=
      expect("vekDbGetProductMetaInfo",
             vekDbGetProductMetaInfo(session, "ZMSVC", "1.0", Family32Bit, MetaInfoKeyName, &value),
             VEKDB_OK, VEKDB_NOT_FOUND);
  fine &= expect("vekDbGetProductInstallDir",
                 vekDbGetProductInstallDir(session, "ZMSVC", "1.0", Family32Bit, &directory),
                 VEKDB_OK, VEKDB_NOT_FOUND);
  fine &=
      expect("vekDbGetAllTopLevelProducts", vekDbGetAllTopLevelProducts(session, &products, &count),
             VEKDB_OK, VEKDB_NOT_FOUND);
  fine &= expect("vekDbDeleteTopLevelProduct",
                 vekDbDeleteTopLevelProduct(session, "ZMSVC", "1.0", Family32Bit), VEKDB_OK,
                 VEKDB_NOT_FOUND);
  /* A family that is neither 0 nor 1 is refused, which only a caller passing its arguments as
   * the library reads them sees. */
  fine &= expect("vekDbDeleteTopLevelProduct with family 7",
                 vekDbDeleteTopLevelProduct(session, "ZMSVC", "1.0", 7), VEKDB_INVALID_ARGUMENT,
                 VEKDB_INVALID_ARGUMENT);
  fine &= expect("vekDbCloseSession", vekDbCloseSession(session), VEKDB_OK, VEKDB_OK);
  ExitProcess(fine ? 0U : 1U);
}
