// What the file records about every product beside its row, for a long listing and the inventory:
// its Name and InstallDir meta-information, when it was installed (user_action_info) and its size
// (the Size values of its packages), read in one snapshot by four selects, whatever the number of
// products.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "inspection/ProductText.h"

namespace VEKWrapper {

class VEKDBCommunicator;

struct ProductDetails {
  std::optional<std::string> name;
  // As vekDbGetProductInstallDir finds it: a row whose key cells are not all text names no
  // product.
  std::optional<std::string> installDir;
  // The time of its newest action named "install" (in any letter case), as stored.
  std::optional<std::string> installedAt;
  // The sum of the Size values of its packages that hold a whole number; none when none does.
  std::optional<uint64_t> size;
};

// Every product that has any of the details, by its key texts as stored. VEKDB_OK, or the code of
// the read that failed.
int32_t productDetails(VEKDBCommunicator& communicator, std::map<Product, ProductDetails>& out);

// The install directories alone, in one select: every product that has one recorded.
int32_t installDirDetails(VEKDBCommunicator& communicator, std::map<Product, ProductDetails>& out);

}  // namespace VEKWrapper
