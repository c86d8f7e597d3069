// Holds JSON documents to the shapes file that documents the tool's --json output. A shape is
//   "string", "integer", "boolean", "null", the name of a type, or alternatives: "string|null";
//   ["shape"]: a list of that shape;
//   {"field": shape, ...}: an object with exactly these fields;
//   {"*": shape}: an object with any field names, every value of that shape.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vekdb_test {

class ShapeChecker {
 public:
  using Json = nlohmann::ordered_json;

  explicit ShapeChecker(Json shapes) : shapes_(std::move(shapes)) {}

  const Json& shapes() const { return shapes_; }
  std::vector<std::string> documentNames() const;

  // Where `document` differs from the shape of the document `name`; empty when it has it.
  // `record` counts the document towards exercised().
  std::vector<std::string> differences(const std::string& name, const Json& document, bool record);

  // What no recorded document showed: an alternative of a field ("field status is null"), or
  // a list or an object of any field names with something in it ("list tree.edges[]").
  std::vector<std::string> unexercised() const;

  // Fields whose shapes differ between the places they stand, nulls aside: a name means one
  // thing in every document.
  std::vector<std::string> inconsistentFields() const;

 private:
  void match(const Json& value, const Json& shape, const std::string& owner,
             const std::string& field, const std::string& where, bool record,
             std::vector<std::string>& problems);
  bool matchAlternative(const Json& value, const std::string& alternative, const std::string& where,
                        bool record, std::vector<std::string>& problems);
  // Every case unexercised() can name, and the shapes each field name stands for.
  void survey(const Json& shape, const std::string& owner, const std::string& field,
              std::set<std::string>& cases, std::set<std::string>& visited,
              std::set<std::pair<std::string, std::string>>* fieldShapes) const;

  Json shapes_;
  std::set<std::string> seen_;
};

// How deeply a value nests: 0 for a scalar, one more than its deepest member for a container.
std::size_t nestingDepth(const nlohmann::ordered_json& value);

}  // namespace vekdb_test
