// The tables, columns and indexes a database file holds, read as they are stored: without the
// schema step that every open of the library runs, so that a file of an older layout is seen as
// it stands, and what an upgrade changes in it can be told. Read-only; the tool's alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VEKWrapper {

class VEKSqlite;

struct StoredLayout {
  // Every table with its columns in their stored order, by name.
  std::map<std::string, std::vector<std::string>> tables;
  // The indexes made by a statement (not the engine's own for a key), sorted.
  std::vector<std::string> indexes;

  bool operator==(const StoredLayout& other) const {
    return tables == other.tables && indexes == other.indexes;
  }
  bool operator!=(const StoredLayout& other) const { return !(*this == other); }
};

// Reads the layout of the database file at `path` through a read-only connection, waiting out
// another program's write as a statement does. False on failure; `engineResult`, when given,
// receives the engine's code.
[[nodiscard]] bool readStoredLayout(const char* path, StoredLayout& layout,
                                    int32_t* engineResult = nullptr);

// The same through an open connection, whatever its open did to the file: for a file the
// connection holds (VEKSqlite::holdFile), as it stands under the hold.
[[nodiscard]] bool readStoredLayout(VEKSqlite& connection, StoredLayout& layout);

// What an upgrade does to a layout: the tables and columns it adds and the indexes it drops, each
// list sorted. An upgrade step neither drops a table or a column nor adds an index.
struct LayoutChanges {
  std::vector<std::string> tablesAdded;
  std::vector<std::pair<std::string, std::string>> columnsAdded;  // table, column
  std::vector<std::string> indexesDropped;
};
LayoutChanges layoutChanges(const StoredLayout& before, const StoredLayout& after);

}  // namespace VEKWrapper
