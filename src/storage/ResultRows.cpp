#include "storage/ResultRows.h"

#include <cstring>

namespace VEKWrapper {

ResultRows::ResultRows(std::vector<std::string> columnNames)
    : columnNames_(std::move(columnNames)) {}

bool ResultRows::addRow(int32_t& position) {
  position = rowCount_;
  cells_.resize(cells_.size() + columnNames_.size());
  ++rowCount_;
  return true;
}

int32_t ResultRows::columnIndex(const char* name) const {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < columnNames_.size(); ++i) {
    if (columnNames_[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool ResultRows::valueAt(int32_t row, int32_t column, std::string& out) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
  out = cell(row, column);
  return true;
}

void ResultRows::setCell(int32_t row, int32_t column, const char* text) {
  std::string& target = cells_[at(row, column)];
  if (text != nullptr) {
    target.assign(text);
  } else {
    target.clear();
  }
}

}  // namespace VEKWrapper
