/*
 * Builds the JSON values that the commands' documents are put together from. Table rows go through
 * a fixed map from column name to field name and kind of value, so a family or status cell in a
 * changed row is converted by the same functions that a product or a listing uses. An unknown
 * family, status or directory comes out as null rather than being left out. The functions share no
 * state; jsonEnvelope comes last, around the fields a command has gathered.
 */
#include "JsonShapes.h"

#include <charconv>

#include "inspection/RemovalRecord.h"
#include "records/RecordFilter.h"

namespace vekdb_tool {

namespace {

namespace columns = VEKWrapper::columns;

enum class Kind { kText, kFamily, kStatus };

// How a column of a table reads in a row object. The referencing product's columns are
// gathered into a product of their own, so that a reference row names both products alike.
struct ColumnField {
  const char* column;
  const char* field;
  Kind kind;
  // Sends the cell into the nested object. Without it the referencing product's sapCode, version
  // and family would overwrite the product's own, which have the same field names.
  bool ofUser;
};

constexpr const char* kUserField = "user";

constexpr ColumnField kColumnFields[] = {
    {columns::kSapCode, "sapCode", Kind::kText, false},
    {columns::kProductVersion, "version", Kind::kText, false},
    {columns::kProcessorFamily, "family", Kind::kFamily, false},
    {columns::kStatus, "status", Kind::kStatus, false},
    {columns::kPackageName, "packageName", Kind::kText, false},
    {columns::kPackageVersion, "packageVersion", Kind::kText, false},
    {columns::kKey, "key", Kind::kText, false},
    {columns::kValue, "value", Kind::kText, false},
    {columns::kReferencingSapCode, "sapCode", Kind::kText, true},
    {columns::kReferencingProductVersion, "version", Kind::kText, true},
    {columns::kReferencingProcessorFamily, "family", Kind::kFamily, true},
    {columns::kType, "type", Kind::kText, false},
    {columns::kAction, "action", Kind::kText, false},
    {columns::kTimeOfAction, "timeOfAction", Kind::kText, false},
};

Json familyJson(const std::string& text) { return text.empty() ? Json() : Json(text); }

Json cellJson(Kind kind, const std::string& cell) {
  switch (kind) {
    case Kind::kFamily:
      return familyJson(cell);
    case Kind::kStatus:
      return statusJson(cell);
    case Kind::kText:
      break;
  }
  return cell;
}

}  // namespace

// Cells and names are paired by position, so `row` must hold at least as many cells as
// `columnNames` has names.
Json tableRowJson(const std::vector<std::string>& columnNames,
                  const std::vector<std::string>& row) {
  Json object = Json::object();
  for (std::size_t c = 0; c < columnNames.size(); ++c) {
    const ColumnField* known = nullptr;
    for (const ColumnField& each : kColumnFields) {
      if (columnNames[c] == each.column) known = &each;
    }
    // A column the map does not know keeps its own name, and its cell stays text exactly as given.
    if (known == nullptr) {
      object[columnNames[c]] = row[c];
    } else if (known->ofUser) {
      // Indexing creates a missing key, so the first referencing column starts the nested object
      // and the others add to it; a row without such columns has no "user" field.
      object[kUserField][known->field] = cellJson(known->kind, row[c]);
    } else {
      object[known->field] = cellJson(known->kind, row[c]);
    }
  }
  return object;
}

Json jsonEnvelope(const Json& fields, const std::optional<std::string>& database,
                  const std::optional<OlderLayout>& olderLayout) {
  Json document{{"format", kJsonFormat},
                {"database", database ? Json(*database) : Json()},
                {"olderLayout", olderLayout ? Json{{"layoutVersion", olderLayout->version},
                                                   {"upgraded", olderLayout->upgraded}}
                                            : Json()}};
  // A command's field named like one of the three above would replace its value but keep its place
  // at the front.
  for (const auto& [key, value] : fields.items()) document[key] = value;
  return document;
}

Json productJson(const Product& product) {
  return Json{{"sapCode", product.sapCode},
              {"version", product.version},
              {"family", familyJson(product.familyText)}};
}

Json referenceJson(const Product& product, const std::string& type, bool installed) {
  Json reference = productJson(product);
  reference["type"] = type;
  reference["installed"] = installed;
  return reference;
}

Json statusJson(const std::string& stored) {
  long long value = 0;
  const char* end = stored.data() + stored.size();
  const auto [at, error] = std::from_chars(stored.data(), end, value);
  // The whole text has to be one integer: "12" gives 12, while "12x" stops before the end and
  // gives null, as do " 12", "+12" and a number too large for long long.
  if (stored.empty() || error != std::errc() || at != end) return Json();
  return value;
}

Json installDirJson(bool recorded, const std::string& path, bool exists) {
  return recorded ? Json{{"path", path}, {"exists", exists}} : Json();
}

Json changedRowsJson(const std::vector<TableChange>& changes, bool removed) {
  Json tables = Json::object();
  // Walks the recorded tables, not the changes, so a table without changes still appears with an
  // empty array, and several changes of one table end up in the same array.
  for (const std::string& table : VEKWrapper::recordedTables()) {
    Json rows = Json::array();
    for (const TableChange& change : changes) {
      if (change.table != table) continue;
      for (const auto& row : removed ? change.removed : change.added) {
        rows.push_back(tableRowJson(change.columns, row));
      }
    }
    tables[table] = std::move(rows);
  }
  return tables;
}

}  // namespace vekdb_tool
