// Removing a product with its packages, its meta-information, its base version's rows, the
// references it holds and, level by level, every product that only it uses.
//
// The removal descends one level per used product. It keeps its levels in an explicit stack of
// small frames rather than on the call stack, so that a long chain of products, each used only
// by the one before, cannot exhaust the stack of the caller's thread; the queries and deletes
// still run in exactly the order a recursive descent would run them.
#include <set>
#include <string>
#include <vector>

#include "records/Product.h"
#include "records/VEKDBCommunicator.h"
#include "util/IssuedBlocks.h"

namespace VEKWrapper {

namespace {

// One product whose removal is in progress.
struct Frame {
  Product product;
  ProductReference** dependencies = nullptr;  // valid until the removal returns
  int32_t dependencyCount = 0;
  int32_t nextDependency = 0;
  // Set while a dependency's own removal runs above this frame; once it is done, the reference
  // to that dependency is deleted.
  bool removingDependency = false;
};

bool usedByAnotherProduct(ProductReference* const* users, int32_t count, const Product& user) {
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

  // What the removal reads for itself is released when it returns: only what is handed to the
  // caller stays with the session. The dependency lists live as long as their frames; a list of
  // users or packages only until it has been looked at.
  VAVORadid::IssuedBlocks dependencyLists;
  VAVORadid::IssuedBlocks scratch;

  // A step that found the file locked, damaged, unwritable for want of room, or out of memory
  // ends the removal: the caller must learn that the product is still (partly) installed, and
  // stopping keeps the dependencies-first order, so that running the removal again finishes it.
  // Every other failure of a query (a dependency with an unknown family) is passed over.
  int32_t stopResult = VEKDB_OK;
  auto stops = [&](int32_t result) {
    if (result == VEKDB_BUSY || result == VEKDB_IO_ERROR || result == VEKDB_CORRUPT ||
        result == VEKDB_OUT_OF_MEMORY) {
      stopResult = result;
    }
    return stopResult != VEKDB_OK;
  };
  // A delete that fails on a writable session ends the removal with its code, whatever the
  // reason (the engine fell back to reading a file the caller cannot write, a trigger of another
  // program refused it): reporting success would tell the caller the product is gone. Only a
  // read-only session passes its refused deletes over, as it promises to change nothing.
  const bool writable = connection_.isWritable();
  auto deleteStops = [&](int32_t result) {
    if (writable && result != VEKDB_OK && result != VEKDB_INVALID_ARGUMENT) stopResult = result;
    return stops(result);
  };

  std::vector<Frame> stack;
  // A reference chain that leads back to a product whose removal is in progress (two products
  // that use each other, a product that uses itself) is not followed again: that product's
  // removal is already under way further down the stack.
  std::set<Product> inProgress;

  auto beginRemoval = [&](Product product) {
    Frame frame{std::move(product)};
    int32_t* count = nullptr;
    const int32_t found = dependentProducts(dependencyLists, frame.product.sapCode.c_str(),
                                            frame.product.version.c_str(), frame.product.family,
                                            &frame.dependencies, &count);
    if (found == VEKDB_OK) {
      frame.dependencyCount = *count;
    } else {
      (void)stops(found);
      frame.dependencies = nullptr;
    }
    inProgress.insert(frame.product);
    stack.push_back(std::move(frame));
  };

  auto deleteReferenceTo = [&](const Product& user, const ProductReference& used) {
    (void)deleteStops(deleteProductReference(user.sapCode.c_str(), user.version.c_str(),
                                             user.family, used.sapCode, used.productVersion,
                                             used.processorFamily));
  };

  // Who uses `used` at `usedVersion`, besides `user`. A failed query counts as somebody else:
  // keeping a product is always safe.
  enum class Users { kNobody, kOnlyThisOne, kAnother };
  auto usersOf = [&](const ProductReference& used, const char* usedVersion, const Product& user) {
    ProductReference** users = nullptr;
    int32_t* userCount = nullptr;
    const int32_t found = referencingProducts(scratch, used.sapCode, usedVersion,
                                              used.processorFamily, &users, &userCount);
    (void)stops(found);
    Users answer = Users::kAnother;
    if (found == VEKDB_NOT_FOUND) answer = Users::kNobody;
    if (found == VEKDB_OK && !usedByAnotherProduct(users, *userCount, user)) {
      answer = Users::kOnlyThisOne;
    }
    scratch.clear();
    return answer;
  };

  auto finishRemoval = [&](const Product& product) {
    const char* sap = product.sapCode.c_str();
    const char* ver = product.version.c_str();
    ProductPackages* packages = nullptr;
    const int32_t found = installedPackages(scratch, sap, ver, product.family, &packages);
    if (stops(found)) return;
    if (found == VEKDB_OK) {
      for (int32_t i = 0; i < packages->packageCount; ++i) {
        if (deleteStops(deletePackageRecords(sap, ver, product.family,
                                             packages->packages[i]->packageName,
                                             packages->packages[i]->packageVersion))) {
          return;
        }
      }
    }
    scratch.clear();
    std::string baseVersion;
    if (stops(getProductMetaInfo(sap, ver, product.family, kBaseVersionKey, baseVersion))) return;
    if (!baseVersion.empty() &&
        deleteStops(deleteProductRecords(sap, baseVersion.c_str(), product.family))) {
      return;
    }
    (void)deleteStops(deleteProductRecords(sap, ver, product.family));
  };

  beginRemoval(Product::withFamily(sapCode, version, processorFamily));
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
      // Only a product that no other product uses goes with this one. Another process may have
      // deleted this product's own reference a moment ago (two uninstallers removing the same
      // product), so a single user found is not taken to be this product: it is compared. No
      // user found at all (or a failed query) leaves the product in place.
      if (usersOf(used, used.productVersion, frame.product) != Users::kOnlyThisOne ||
          stopResult != VEKDB_OK) {
        continue;
      }
      std::string latestVersion;
      if (stops(getProductMetaInfo(used.sapCode, used.productVersion, used.processorFamily,
                                   kLatestInstalledVersionKey, latestVersion))) {
        continue;
      }
      if (latestVersion.empty()) latestVersion = used.productVersion;
      // The removal follows the latest installed version, whose own users were not counted
      // above: a product that another product still uses at that version stays.
      if (latestVersion != used.productVersion &&
          usersOf(used, latestVersion.c_str(), frame.product) == Users::kAnother) {
        continue;
      }
      Product next = Product::withFamily(used.sapCode, latestVersion, used.processorFamily);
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
