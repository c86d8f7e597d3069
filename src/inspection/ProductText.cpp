/*
 * Joins a product's code, version and family texts into one display label.
 */
#include "inspection/ProductText.h"

namespace VEKWrapper {

std::string productText(const Product& product) {
  return product.sapCode + " " + product.version + " " +
         (product.familyText.empty() ? "?" : product.familyText);
}

}  // namespace VEKWrapper
