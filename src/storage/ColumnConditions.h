// Equality conditions on columns, held as borrowed texts in the order a ColumnMap gives its
// entries (byte order of the names), so that both make the very same statement texts. Queries
// that run once per installed product make one per call: unlike a ColumnMap it allocates
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace VEKWrapper {

class ColumnConditions {
 public:
  // Room for one condition per key field of a record filter.
  static constexpr std::size_t kCapacity = 9;

  struct Entry {
    std::string_view column;
    std::string_view value;
  };

  // Adds a condition in name order; as ColumnMap::emplace, a name already present keeps its
  // value. The texts must outlive the conditions. False, with nothing added, when full.
  bool add(std::string_view column, std::string_view value) {
    std::size_t at = count_;
    while (at > 0 && before(column, entries_[at - 1].column)) --at;
    if (at > 0 && !before(entries_[at - 1].column, column)) return true;  // the same name
    if (count_ == kCapacity) return false;
    for (std::size_t i = count_; i > at; --i) entries_[i] = entries_[i - 1];
    entries_[at] = Entry{column, value};
    ++count_;
    return true;
  }

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + count_; }

 private:
  // Byte order, as std::string compares; names mostly differ in their first byte already.
  static bool before(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a.front() != b.front()) {
      return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front());
    }
    return a < b;
  }

  std::array<Entry, kCapacity> entries_{};
  std::size_t count_ = 0;
};

}  // namespace VEKWrapper
