/*
 * Stores the rows of a select as one flat sequence of texts. The column names fixed at
 * construction set the row width; addRow appends empty cells and gives the position that setCell
 * then fills.
 */
#include "storage/ResultRows.h"

#include <cstring>
#include <string_view>

namespace VEKWrapper {

ResultRows::ResultRows(std::vector<std::string> columnNames)
    : columnNames_(std::move(columnNames)) {}

bool ResultRows::addRow(int32_t& position) {
  position = rowCount_;
  // With three columns, the row at position 2 takes cells 6 to 8. Growing may move the cells, so
  // references from cell() do not outlast this.
  cells_.resize(cells_.size() + columnNames_.size());
  ++rowCount_;
  return true;
}

int32_t ResultRows::columnIndex(const char* name) const {
  if (name == nullptr) return -1;
  // Asked for every cell of every row: the lengths rule out most names before any byte is
  // compared.
  const std::string_view wanted = name;
  for (std::size_t i = 0; i < columnNames_.size(); ++i) {
    const std::string& candidate = columnNames_[i];
    if (candidate.size() == wanted.size() &&
        std::memcmp(candidate.data(), wanted.data(), wanted.size()) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool ResultRows::valueAt(int32_t row, int32_t column, std::string& out) const {
  // Unchecked, column 3 of 3 in row 0 would read row 1's first cell.
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
  out = cell(row, column);
  return true;
}

void ResultRows::setCell(int32_t row, int32_t column, const char* text) {
  std::string& target = cells_[at(row, column)];
  if (text != nullptr) {
    target.assign(text);
  } else {
    // A null becomes an empty text, indistinguishable afterwards.
    target.clear();
  }
}

}  // namespace VEKWrapper
