// The pieces that every --json document shares, built in one place so that a product, a
// status, an install directory and a table row read alike in every command's output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Database.h"
#include "Output.h"

namespace vekdb_tool {

// Raised whenever a document changes in a way that a script reading it could notice.
inline constexpr int kJsonFormat = 4;

// The document as printed: "format", "database" (null when the run read no database) and
// "olderLayout" (null unless the file was of an older layout) first, then the command's own
// fields.
Json jsonEnvelope(const Json& fields, const std::optional<std::string>& database,
                  const std::optional<OlderLayout>& olderLayout);

// {"sapCode", "version", "family"}; the family is null when no text is known for it.
Json productJson(const Product& product);
// A product that uses or is used by another: the product, the reference row's Type, and whether
// the product has a row of its own.
Json referenceJson(const Product& product, const std::string& type, bool installed);
// The stored integer, or null when the row holds none.
Json statusJson(const std::string& stored);
// {"path", "exists"}, or null when no directory is recorded.
Json installDirJson(bool recorded, const std::string& path, bool exists);
// One row of a table as an object, each column under the field name the other documents use
// for it (the referencing product's columns as the object "user").
Json tableRowJson(const std::vector<std::string>& columnNames, const std::vector<std::string>& row);
// Every table of the database with its removed (or else its added) rows, each row an object
// whose field names are those the other documents use for the same columns.
Json changedRowsJson(const std::vector<TableChange>& changes, bool removed);

}  // namespace vekdb_tool
