// Feeds arbitrary bytes as the database file itself. A read-only session opens it, lists and
// looks up, and must leave the bytes as they were; a writable session then also removes what
// it lists. Every call must give a defined result code; nothing may crash or leak.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/Files.h"
#include "vekdb.h"

namespace {

using vekdb_fuzz::fail;

void checkResult(int32_t result) {
  if (!vekdb_fuzz::isDefinedResult(result)) fail("undefined result code");
}

// Holds copies of the listed texts, so a product does not depend on memory that the session owns
// and frees at its close.
struct Product {
  std::string sapCode;
  std::string version;
  ProcessorFamily family;
};

// Returns at most the first eight products, and none when the call gives a defined result other
// than VEKDB_OK.
std::vector<Product> listProducts(const char* session) {
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  const int32_t result = vekDbGetAllTopLevelProducts(session, &products, &count);
  checkResult(result);
  std::vector<Product> listed;
  if (result != VEKDB_OK) return listed;
  if (products == nullptr || count == nullptr || *count < 1) fail("empty list reported as OK");
  for (int32_t i = 0; i < *count && i < 8; ++i) {
    // The status is not copied, so strlen walks it to its terminator; the other two texts are read
    // to their end when they are copied into the Product.
    if (products[i]->sapCode == nullptr || products[i]->productVersion == nullptr ||
        products[i]->status == nullptr) {
      fail("listed product with a null text");
    }
    (void)std::strlen(products[i]->status);
    listed.push_back(
        {products[i]->sapCode, products[i]->productVersion, products[i]->processorFamily});
  }
  return listed;
}

void lookUp(const char* session, const Product& product) {
  // Steps of three try the keys 0, 3, 6 and 9, the first and last valid index among them.
  for (MetaInfoKey key = 0; key <= MetaInfoKeyRVQConfigLEID; key += 3) {
    // Starts as null for each key, so a call that leaves its output unwritten is noticed whatever
    // code it returned.
    const char* value = nullptr;
    checkResult(vekDbGetProductMetaInfo(session, product.sapCode.c_str(), product.version.c_str(),
                                        product.family, key, &value));
    if (value == nullptr) fail("meta-information output left null");
  }
  const char* directory = nullptr;
  checkResult(vekDbGetProductInstallDir(session, product.sapCode.c_str(), product.version.c_str(),
                                        product.family, &directory));
  if (directory == nullptr) fail("install directory output left null");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = vekdb_fuzz::databasePath();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // A journal from the input before must not be applied to the bytes of this one.
  vekdb_fuzz::removeDatabaseFiles();
  vekdb_test::writeFile(path, bytes);
  // Looked up and removed in addition to the listed products, so these calls run even when the
  // listing fails or comes back empty.
  const Product probe{"APRO", "1.0", Family64Bit};

  const char* session = nullptr;
  int32_t result = vekDbCreateSession(&session, 0);
  checkResult(result);
  if (result == VEKDB_OK) {
    for (const Product& product : listProducts(session)) lookUp(session, product);
    lookUp(session, probe);
    checkResult(vekDbCloseSession(session));
  }
  // Compared after the close, and also when the open failed. It has to come before the writable
  // round, which may change the file.
  if (vekdb_test::readFile(path) != bytes) fail("a read-only session changed the file");

  session = nullptr;
  result = vekDbCreateSession(&session, 1);
  checkResult(result);
  if (result == VEKDB_OK) {
    // The list is a snapshot taken before the first removal, so a later entry may already be gone
    // when its turn comes; the calls must still give a defined code.
    for (const Product& product : listProducts(session)) {
      lookUp(session, product);
      checkResult(vekDbDeleteTopLevelProduct(session, product.sapCode.c_str(),
                                             product.version.c_str(), product.family));
    }
    checkResult(vekDbDeleteTopLevelProduct(session, probe.sapCode.c_str(), probe.version.c_str(),
                                           probe.family));
    // Lists once more for the checks inside, on what the removals left behind.
    listProducts(session);
    checkResult(vekDbCloseSession(session));
  }
  vekdb_fuzz::removeDatabaseFiles();
  return 0;
}
