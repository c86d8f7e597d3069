/*
 * Checks JSON documents against a table of shapes and keeps track of which parts of those shapes
 * the documents have shown. match() walks a value and its shape together, calling
 * matchAlternative() for strings and named types, which calls match() again; recorded runs leave
 * case names in seen_. survey() walks the shapes alone and builds the same names, so unexercised()
 * is the difference between the two sets. The wording and the owner and field passed down must
 * therefore stay identical in match() and survey(), or a case that was shown would still be
 * reported as missing.
 */
#include "ShapeChecker.h"

#include <algorithm>
#include <map>

namespace vekdb_test {

namespace {

using Json = ShapeChecker::Json;

// Splits at each bar and adds the rest after the last one: "string|null" finds the bar at 6, gives
// "string", then "null" from 7 on. The result has at least one entry, even for an empty shape,
// which is why match() may read alternatives[0].
std::vector<std::string> alternativesOf(const std::string& shape) {
  std::vector<std::string> alternatives;
  std::size_t start = 0;
  for (std::size_t bar; (bar = shape.find('|', start)) != std::string::npos; start = bar + 1) {
    alternatives.push_back(shape.substr(start, bar - start));
  }
  alternatives.push_back(shape.substr(start));
  return alternatives;
}

bool isPrimitive(const std::string& name) {
  return name == "string" || name == "integer" || name == "boolean" || name == "null";
}

// Expects a name that isPrimitive() accepted, since whatever is not one of the first three is
// tested as null. A number written as 1.0 is stored as floating point and so is no integer.
bool hasPrimitive(const Json& value, const std::string& name) {
  if (name == "string") return value.is_string();
  if (name == "integer") return value.is_number_integer();
  if (name == "boolean") return value.is_boolean();
  return value.is_null();
}

// type_name() says "number" for integers too, so they are told apart first; otherwise 1.5 in an
// integer's place and an integer in a string's place would read alike in a problem.
std::string kindOf(const Json& value) {
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  return value.type_name();
}

// The "*" key alone decides: fields standing beside it in the shape are not looked at.
bool isMap(const Json& shape) { return shape.is_object() && shape.contains("*"); }

}  // namespace

std::vector<std::string> ShapeChecker::documentNames() const {
  std::vector<std::string> names;
  for (const auto& [name, shape] : shapes_["documents"].items()) names.push_back(name);
  return names;
}

std::vector<std::string> ShapeChecker::differences(const std::string& name, const Json& document,
                                                   bool record) {
  std::vector<std::string> problems;
  // Tested before the lookup because operator[] on a shapes_ that is not const would add a null
  // entry under an unknown name.
  if (!shapes_["documents"].contains(name)) return {"no document named " + name};
  match(document, shapes_["documents"][name], name, "", name, record, problems);
  return problems;
}

// Returns true when the value fits and otherwise adds at least one problem. A named type starts
// again as owner with an empty field, so cases inside it are named after the type, wherever the
// type is used.
bool ShapeChecker::matchAlternative(const Json& value, const std::string& alternative,
                                    const std::string& where, bool record,
                                    std::vector<std::string>& problems) {
  if (isPrimitive(alternative)) {
    if (hasPrimitive(value, alternative)) return true;
    problems.push_back(where + ": " + kindOf(value) + " where the shape is " + alternative);
    return false;
  }
  if (!shapes_["types"].contains(alternative)) {
    problems.push_back(where + ": the shapes name no type " + alternative);
    return false;
  }
  // The list may already hold problems from elsewhere in the document, so success means that it
  // did not grow, not that it is empty.
  const std::size_t before = problems.size();
  match(value, shapes_["types"][alternative], alternative, "", where, record, problems);
  return problems.size() == before;
}

void ShapeChecker::match(const Json& value, const Json& shape, const std::string& owner,
                         const std::string& field, const std::string& where, bool record,
                         std::vector<std::string>& problems) {
  if (shape.is_string()) {
    const std::vector<std::string> alternatives = alternativesOf(shape.get<std::string>());
    if (alternatives.size() == 1) {
      matchAlternative(value, alternatives[0], where, record, problems);
      return;
    }
    // The first alternative that fits wins. Each is tried with recording off and its problems
    // thrown away, so that one failing halfway leaves nothing in seen_; the one that fits is then
    // walked again to record it. For null against "string|null", "string" fails, "null" fits, and
    // "field status is null" is recorded for a field named status.
    for (const std::string& alternative : alternatives) {
      std::vector<std::string> ignored;
      if (!matchAlternative(value, alternative, where, false, ignored)) continue;
      if (record) {
        seen_.insert("field " + field + " is " + alternative);
        matchAlternative(value, alternative, where, true, ignored);
      }
      return;
    }
    problems.push_back(where + ": " + kindOf(value) + " where the shape is " +
                       shape.get<std::string>());
    return;
  }
  if (shape.is_array()) {
    if (!value.is_array()) {
      problems.push_back(where + ": " + kindOf(value) + " where the shape is a list");
      return;
    }
    // An empty list has the right shape but shows nothing of its elements, so it does not count as
    // exercised.
    if (record && !value.empty()) seen_.insert("list " + owner + "." + field + "[]");
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Owner and field stay those of the list, so an object in it is still owned by that field;
      // only the place gains the index, as in "tree.edges[2]".
      match(value[i], shape[0], owner, field, where + "[" + std::to_string(i) + "]", record,
            problems);
    }
    return;
  }
  if (!value.is_object()) {
    problems.push_back(where + ": " + kindOf(value) + " where the shape is an object");
    return;
  }
  if (isMap(shape)) {
    if (record && !value.empty()) seen_.insert("object " + owner + "." + field + "{}");
    for (const auto& [key, member] : value.items()) {
      match(member, shape["*"], owner, field, where + "." + key, record, problems);
    }
    return;
  }
  // Both directions are needed for an exact match: this loop finds missing fields, the next one
  // finds extra ones and descends. A field that may be null must still be present.
  for (const auto& [key, member] : shape.items()) {
    if (!value.contains(key)) problems.push_back(where + ": no field " + key);
  }
  for (const auto& [key, member] : value.items()) {
    if (!shape.contains(key)) {
      problems.push_back(where + ": a field " + key + " the shape does not have");
      continue;
    }
    // A nameless object inside a document is owned by its field, so that its lists are told
    // apart from the document's own.
    const std::string inner = field.empty() ? owner : owner + "." + field;
    // The contains() test above keeps this lookup to keys the shape has, which operator[] on a
    // const object requires. In document "tree", a list "names" within the objects of "edges" gets
    // the owner "tree.edges" and the case "list tree.edges.names[]".
    match(member, shape[key], inner, key, where + "." + key, record, problems);
  }
}

void ShapeChecker::survey(const Json& shape, const std::string& owner, const std::string& field,
                          std::set<std::string>& cases, std::set<std::string>& visited,
                          std::set<std::pair<std::string, std::string>>* fieldShapes) const {
  if (shape.is_string()) {
    const std::vector<std::string> alternatives = alternativesOf(shape.get<std::string>());
    for (const std::string& alternative : alternatives) {
      // A single alternative is no choice, so it makes no case, just as match() records none for
      // it.
      if (alternatives.size() > 1) cases.insert("field " + field + " is " + alternative);
      // Entering a type only on its first visit ends the recursion for types that contain
      // themselves. Nothing is lost, as the cases inside a type do not depend on the place that
      // refers to it.
      if (!isPrimitive(alternative) && shapes_["types"].contains(alternative) &&
          visited.insert(alternative).second) {
        survey(shapes_["types"][alternative], alternative, "", cases, visited, fieldShapes);
      }
    }
    return;
  }
  if (shape.is_array()) {
    cases.insert("list " + owner + "." + field + "[]");
    survey(shape[0], owner, field, cases, visited, fieldShapes);
    return;
  }
  if (isMap(shape)) {
    cases.insert("object " + owner + "." + field + "{}");
    survey(shape["*"], owner, field, cases, visited, fieldShapes);
    return;
  }
  const std::string inner = field.empty() ? owner : owner + "." + field;
  for (const auto& [key, member] : shape.items()) {
    // The signature of a string shape leaves out "null", so "string|null" and "string" both become
    // "string|", and a field that is only ever null adds none. Lists and objects are compared by
    // their full text, nulls inside included, and the order of alternatives counts.
    if (fieldShapes != nullptr) {
      std::string signature;
      if (member.is_string()) {
        std::vector<std::string> alternatives = alternativesOf(member.get<std::string>());
        alternatives.erase(std::remove(alternatives.begin(), alternatives.end(), "null"),
                           alternatives.end());
        for (const std::string& alternative : alternatives) signature += alternative + "|";
      } else {
        signature = member.dump();
      }
      if (!signature.empty()) fieldShapes->insert({key, signature});
    }
    survey(member, inner, key, cases, visited, fieldShapes);
  }
}

std::vector<std::string> ShapeChecker::unexercised() const {
  std::set<std::string> cases;
  std::set<std::string> visited;
  for (const auto& [name, shape] : shapes_["documents"].items()) {
    survey(shape, name, "", cases, visited, nullptr);
  }
  std::vector<std::string> missing;
  // set_difference needs both ranges sorted in the same order, which the two std::sets provide;
  // the result comes out sorted as well.
  std::set_difference(cases.begin(), cases.end(), seen_.begin(), seen_.end(),
                      std::back_inserter(missing));
  return missing;
}

std::vector<std::string> ShapeChecker::inconsistentFields() const {
  std::set<std::string> cases;
  std::set<std::string> visited;
  std::set<std::pair<std::string, std::string>> fieldShapes;
  for (const auto& [name, shape] : shapes_["documents"].items()) {
    survey(shape, name, "", cases, visited, &fieldShapes);
  }
  std::map<std::string, std::set<std::string>> byField;
  for (const auto& [field, signature] : fieldShapes) byField[field].insert(signature);
  std::vector<std::string> inconsistent;
  // The pairs are distinct, so a field with two signatures here has two different shapes somewhere
  // in the documents or in the types they reach.
  for (const auto& [field, signatures] : byField) {
    if (signatures.size() > 1) inconsistent.push_back(field);
  }
  return inconsistent;
}

// For {"a": [1]} the 1 gives 0, the list 1 and the object 2. An empty container gives 1, as there
// is no member to raise deepest.
std::size_t nestingDepth(const nlohmann::ordered_json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& member : value) deepest = std::max(deepest, nestingDepth(member));
  return deepest + 1;
}

}  // namespace vekdb_test
