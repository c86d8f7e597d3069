// An ordered map from column name to text value. std::string compares its bytes as unsigned
// values, so entries (and every statement built from them) come in byte order of the names:
// "Key" before "Value", "ProcessorFamily" before "ProductVersion".
#pragma once

#include <map>
#include <string>

namespace VEKWrapper {

using ColumnMap = std::map<std::string, std::string>;

}  // namespace VEKWrapper
