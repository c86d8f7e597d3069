// The rows of one select, for a list of columns chosen by the caller. Columns are addressed by
// their position in that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VEKWrapper {

class ResultRows {
 public:
  explicit ResultRows(std::vector<std::string> columnNames);

  int32_t rowCount() const { return rowCount_; }
  int32_t columnCount() const { return static_cast<int32_t>(columnNames_.size()); }
  const std::vector<std::string>& columnNames() const { return columnNames_; }

  // Appends a row of empty texts and gives its position.
  bool addRow(int32_t& position);

  // Position of the first requested column with exactly this name, or -1.
  int32_t columnIndex(const char* name) const;

  // Copies a cell into `out`; false, with `out` unchanged, when either position is out of range.
  bool valueAt(int32_t row, int32_t column, std::string& out) const;

  // The cell itself; the positions must be in range.
  const std::string& cell(int32_t row, int32_t column) const { return cells_[at(row, column)]; }
  void setCell(int32_t row, int32_t column, const char* text);

 private:
  std::size_t at(int32_t row, int32_t column) const {
    return static_cast<std::size_t>(row) * columnNames_.size() + static_cast<std::size_t>(column);
  }

  std::vector<std::string> columnNames_;
  // Row after row in one sequence, so that a row costs no allocation of its own.
  std::vector<std::string> cells_;
  int32_t rowCount_ = 0;
};

}  // namespace VEKWrapper
