// A product's key: its three key texts as read from a row (or as a caller named them), and the
// family the library takes that text for. The one key type of the removal, the reference graph and
// the tool.
#pragma once

#include <string>

#include "records/RecordFilter.h"

namespace VEKWrapper {

struct Product {
  std::string sapCode;
  std::string version;
  ProcessorFamily family = FamilyNotGiven;
  std::string familyText;  // as stored; "32Bit" or "64Bit" for a given family

  static Product withFamily(std::string sapCode, std::string version, ProcessorFamily family);
  static Product withFamilyText(std::string sapCode, std::string version, std::string text);

  bool knownFamily() const { return isGivenFamily(family); }
  // By the three texts, byte by byte.
  bool operator<(const Product& other) const;
  bool operator==(const Product& other) const;
  bool operator!=(const Product& other) const { return !(*this == other); }
};

}  // namespace VEKWrapper
