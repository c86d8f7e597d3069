// Removing a product with its packages, its meta-information, its base version's rows, the
// references it holds and, level by level, every product that only it uses.
//
// The removal descends one level per used product. It keeps its levels in an explicit stack of
// small frames rather than on the call stack, so that a long chain of products, each used only
// by the one before, cannot exhaust the stack of the caller's thread; the queries and deletes
// still run in exactly the order a recursive descent would run them.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "records/VEKDBCommunicator.h"

namespace VEKWrapper {

namespace {

struct ProductKey {
  std::string sapCode;
  std::string version;
  ProcessorFamily family;

  bool operator<(const ProductKey& other) const {
    return std::tie(sapCode, version, family) <
           std::tie(other.sapCode, other.version, other.family);
  }
};

// One product whose removal is in progress.
struct Frame {
  ProductKey product;
  ProductReference** dependencies = nullptr;  // issued by the session; valid until it closes
  int32_t dependencyCount = 0;
  int32_t nextDependency = 0;
  // Set while a dependency's own removal runs above this frame; once it is done, the reference
  // to that dependency is deleted.
  bool removingDependency = false;
};

bool usedByAnotherProduct(ProductReference* const* users, int32_t count, const ProductKey& user) {
  for (int32_t i = 0; i < count; ++i) {
    if (users[i]->sapCode != user.sapCode || users[i]->productVersion != user.version ||
        users[i]->processorFamily != user.family) {
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t VEKDBCommunicator::deleteTopLevelProduct(const char* sapCode, const char* version,
                                                 ProcessorFamily processorFamily) {
  if (sapCode == nullptr || version == nullptr || !isGivenFamily(processorFamily)) {
    return VEKDB_INVALID_ARGUMENT;
  }

  // A step that found the file locked, damaged, unwritable for want of room, or out of memory
  // ends the removal: the caller must learn that the product is still (partly) installed, and
  // stopping keeps the dependencies-first order, so that running the removal again finishes it.
  // Every other failure (a read-only session, a dependency with an unknown family) is passed
  // over and the removal still gives VEKDB_OK.
  int32_t stopResult = VEKDB_OK;
  auto stops = [&](int32_t result) {
    if (result == VEKDB_BUSY || result == VEKDB_IO_ERROR || result == VEKDB_CORRUPT ||
        result == VEKDB_OUT_OF_MEMORY) {
      stopResult = result;
    }
    return stopResult != VEKDB_OK;
  };

  std::vector<Frame> stack;
  // A reference chain that leads back to a product whose removal is in progress (two products
  // that use each other, a product that uses itself) is not followed again: that product's
  // removal is already under way further down the stack.
  std::set<ProductKey> inProgress;

  auto beginRemoval = [&](ProductKey product) {
    Frame frame{std::move(product)};
    int32_t* count = nullptr;
    const int32_t found =
        getDependentProducts(frame.product.sapCode.c_str(), frame.product.version.c_str(),
                             frame.product.family, &frame.dependencies, &count);
    if (found == VEKDB_OK) {
      frame.dependencyCount = *count;
    } else {
      (void)stops(found);
      frame.dependencies = nullptr;
    }
    inProgress.insert(frame.product);
    stack.push_back(std::move(frame));
  };

  auto deleteReferenceTo = [&](const ProductKey& user, const ProductReference& used) {
    (void)stops(deleteProductReference(user.sapCode.c_str(), user.version.c_str(), user.family,
                                       used.sapCode, used.productVersion, used.processorFamily));
  };

  auto finishRemoval = [&](const ProductKey& product) {
    const char* sap = product.sapCode.c_str();
    const char* ver = product.version.c_str();
    ProductPackages* packages = nullptr;
    const int32_t found = getInstalledPackages(sap, ver, product.family, &packages);
    if (stops(found)) return;
    if (found == VEKDB_OK) {
      for (int32_t i = 0; i < packages->packageCount; ++i) {
        if (stops(deletePackageRecords(sap, ver, product.family, packages->packages[i]->packageName,
                                       packages->packages[i]->packageVersion))) {
          return;
        }
      }
    }
    std::string baseVersion;
    if (stops(getProductMetaInfo(sap, ver, product.family, kBaseVersionKey, baseVersion))) return;
    if (!baseVersion.empty() &&
        stops(deleteProductRecords(sap, baseVersion.c_str(), product.family))) {
      return;
    }
    (void)stops(deleteProductRecords(sap, ver, product.family));
  };

  beginRemoval(ProductKey{sapCode, version, processorFamily});
  while (!stack.empty()) {
    if (stopResult != VEKDB_OK) return stopResult;
    Frame& frame = stack.back();
    if (frame.removingDependency) {
      frame.removingDependency = false;
      deleteReferenceTo(frame.product, *frame.dependencies[frame.nextDependency - 1]);
      continue;
    }
    if (frame.nextDependency < frame.dependencyCount) {
      const ProductReference& used = *frame.dependencies[frame.nextDependency++];
      ProductReference** users = nullptr;
      int32_t* userCount = nullptr;
      // Only a product that nothing but this one uses goes with it.
      const int32_t usersFound = getReferencingProducts(used.sapCode, used.productVersion,
                                                        used.processorFamily, &users, &userCount);
      if (stops(usersFound) || usersFound != VEKDB_OK || *userCount > 1) continue;
      std::string latestVersion;
      if (stops(getProductMetaInfo(used.sapCode, used.productVersion, used.processorFamily,
                                   kLatestInstalledVersionKey, latestVersion))) {
        continue;
      }
      if (latestVersion.empty()) latestVersion = used.productVersion;
      // The removal follows the latest installed version, whose own users were not counted
      // above: a product that another product still uses at that version stays.
      if (latestVersion != used.productVersion) {
        ProductReference** latestUsers = nullptr;
        int32_t* latestUserCount = nullptr;
        const int32_t latestFound =
            getReferencingProducts(used.sapCode, latestVersion.c_str(), used.processorFamily,
                                   &latestUsers, &latestUserCount);
        if (stops(latestFound)) continue;
        if (latestFound == VEKDB_OK &&
            usedByAnotherProduct(latestUsers, *latestUserCount, frame.product)) {
          continue;
        }
      }
      ProductKey next{used.sapCode, latestVersion, used.processorFamily};
      if (inProgress.count(next) != 0) {
        deleteReferenceTo(frame.product, used);
        continue;
      }
      frame.removingDependency = true;
      beginRemoval(std::move(next));  // invalidates `frame`
      continue;
    }
    finishRemoval(frame.product);
    inProgress.erase(frame.product);
    stack.pop_back();
  }
  return stopResult;
}

}  // namespace VEKWrapper
