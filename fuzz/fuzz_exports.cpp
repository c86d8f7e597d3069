// Drives the six exports with arbitrary product codes, versions, families and key indices
// against a small database. Each input is one session (read-only or writable) running a short
// program of calls. Checked on every call: the result is a defined code, outputs are written as
// promised, and a read-only session leaves the file's bytes alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "support/Files.h"
#include "vekdb.h"

namespace {

using vekdb_fuzz::fail;

// Texts that name rows of the small database, so that inputs reach the paths behind a match.
const char* const kKnownTexts[] = {"APRO", "1.0", "0.9",  "LIBC", "2.0", "SHRD", "BPRO",
                                   "3.1",  "O'Q", "1;--", "CASE", "",    "'",    "''"};

std::string& pristineDatabase() {
  static std::string bytes;
  return bytes;
}

std::string consumeText(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    return kKnownTexts[input.ConsumeIntegralInRange<size_t>(
        0, sizeof kKnownTexts / sizeof kKnownTexts[0] - 1)];
  }
  std::string text = input.ConsumeRandomLengthString(64);
  // The interface takes NUL-terminated texts; an inner NUL would only shorten the text.
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  return text;
}

int32_t consumeFamilyOrKey(FuzzedDataProvider& input) {
  static const int32_t kEdges[] = {0, 1, 2, -1, 9, 10, INT32_MIN, INT32_MAX};
  if (input.ConsumeBool()) {
    return kEdges[input.ConsumeIntegralInRange<size_t>(0, sizeof kEdges / sizeof kEdges[0] - 1)];
  }
  return input.ConsumeIntegral<int32_t>();
}

void checkResult(int32_t result) {
  if (!vekdb_fuzz::isDefinedResult(result)) fail("undefined result code");
}

void checkText(const char* text) {
  if (text == nullptr) fail("a text output was left null");
  (void)std::strlen(text);  // the sanitizer reports a text without its terminator
}

void listProducts(const char* session) {
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  const int32_t result = vekDbGetAllTopLevelProducts(session, &products, &count);
  checkResult(result);
  if (result != VEKDB_OK) {
    if (products != nullptr || count != nullptr) fail("list outputs written on failure");
    return;
  }
  if (products == nullptr || count == nullptr || *count < 1) fail("empty list reported as OK");
  for (int32_t i = 0; i < *count; ++i) {
    checkText(products[i]->sapCode);
    checkText(products[i]->productVersion);
    checkText(products[i]->status);
    if (products[i]->processorFamily != Family32Bit &&
        products[i]->processorFamily != Family64Bit) {
      fail("listed product without a family");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!vekdb_fuzz::createSmallDatabase(4096)) fail("cannot create the small database");
  pristineDatabase() = vekdb_test::readFile(vekdb_fuzz::databasePath());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string& path = vekdb_fuzz::databasePath();
  const bool writable = input.ConsumeBool();

  const char* session = nullptr;
  int32_t result = vekDbCreateSession(&session, writable ? 1 : 0);
  checkResult(result);
  if (result != VEKDB_OK) fail("cannot open the small database");

  bool deleted = false;
  for (int step = 0; step < 16 && input.remaining_bytes() > 0; ++step) {
    const std::string sapCode = consumeText(input);
    const std::string version = consumeText(input);
    const int32_t family = consumeFamilyOrKey(input);
    // Now and then a call names a handle that was never handed out.
    const std::string copiedHandle = session;
    const char* handle =
        input.ConsumeIntegralInRange<int>(0, 15) == 0 ? copiedHandle.c_str() : session;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        const char* value = nullptr;
        result = vekDbGetProductMetaInfo(handle, sapCode.c_str(), version.c_str(), family,
                                         consumeFamilyOrKey(input), &value);
        checkResult(result);
        if (result != VEKDB_NO_SESSION) checkText(value);
        break;
      }
      case 1: {
        const char* directory = nullptr;
        result =
            vekDbGetProductInstallDir(handle, sapCode.c_str(), version.c_str(), family, &directory);
        checkResult(result);
        if (result != VEKDB_NO_SESSION) checkText(directory);
        break;
      }
      case 2:
        listProducts(handle);
        break;
      case 3:
        result = vekDbDeleteTopLevelProduct(handle, sapCode.c_str(), version.c_str(), family);
        checkResult(result);
        deleted = deleted || (writable && result == VEKDB_OK);
        break;
    }
  }
  checkResult(vekDbCloseSession(session));
  if (vekDbCloseSession(session) != VEKDB_NO_SESSION) fail("a closed session was still found");

  if (!writable && vekdb_test::readFile(path) != pristineDatabase()) {
    fail("a read-only session changed the file");
  }
  if (deleted) vekdb_test::writeFile(path, pristineDatabase());
  return 0;
}
