#include "inspection/IntegrityReport.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "records/VEKDBCommunicator.h"

namespace VEKWrapper {

namespace {

// The engine heads its report on the main database with this line.
constexpr const char* kMainDatabaseHeading = "*** in database main ***";
// Pages named per table in the line that says where the damage lies; the rest are counted.
constexpr std::size_t kShownPages = 5;
// What the engine answers for a sound file, and how many lines it gives at most.
constexpr const char* kSound = "ok";
constexpr std::size_t kEngineLineLimit = 100;

// The page numbers a line names, as the engine's messages put them.
std::vector<int64_t> pagesNamedIn(const std::string& line) {
  static const std::regex kPage("(?:[Pp]age(?: number)?|Tree) ([0-9]+)");
  std::vector<int64_t> pages;
  for (auto match = std::sregex_iterator(line.begin(), line.end(), kPage);
       match != std::sregex_iterator(); ++match) {
    pages.push_back(std::strtoll((*match)[1].str().c_str(), nullptr, 10));
  }
  return pages;
}

bool identifierCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool namesAsWord(const std::string& line, const std::string& name) {
  if (name.empty()) return false;
  for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !identifierCharacter(line[at - 1])) &&
        (end == line.size() || !identifierCharacter(line[end]))) {
      return true;
    }
  }
  return false;
}

void addOnce(std::vector<std::string>& tables, const std::string& table) {
  if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
}

std::string pageList(const std::set<int64_t>& pages) {
  std::string text;
  std::size_t shown = 0;
  for (const int64_t page : pages) {
    if (shown == kShownPages) break;
    text += (shown++ == 0 ? "" : ", ") + std::to_string(page);
  }
  if (pages.size() > kShownPages) {
    text += " and " + std::to_string(pages.size() - kShownPages) + " more";
  }
  return (pages.size() == 1 ? "page " : "pages ") + text;
}

// The engine may give several faults in one row, a line each, under a heading that names
// nothing.
std::vector<std::string> engineLines(const std::vector<std::string>& rows) {
  std::vector<std::string> lines;
  for (const std::string& row : rows) {
    std::istringstream text(row);
    std::string line;
    while (std::getline(text, line)) {
      if (!line.empty() && line != kMainDatabaseHeading) lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> tablesNamedIn(const std::string& line, const SchemaMap& map) {
  std::vector<std::string> tables;
  for (const int64_t page : pagesNamedIn(line)) {
    const auto owner = map.pageTables.find(page);
    if (owner != map.pageTables.end()) addOnce(tables, owner->second);
  }
  for (const auto& [object, table] : map.objectTables) {
    if (namesAsWord(line, object)) addOnce(tables, table);
  }
  return tables;
}

std::string damageWhereabouts(const std::vector<std::string>& lines, const SchemaMap& map,
                              std::vector<std::string>& tables) {
  tables.clear();
  std::map<std::string, std::set<int64_t>> pages;
  auto notePage = [&](int64_t page) {
    const auto owner = map.pageTables.find(page);
    if (owner == map.pageTables.end()) return;
    addOnce(tables, owner->second);
    pages[owner->second].insert(page);
  };
  for (const std::string& line : lines) {
    for (const int64_t page : pagesNamedIn(line)) notePage(page);
    for (const std::string& table : tablesNamedIn(line, map)) addOnce(tables, table);
  }
  for (const int64_t page : map.corruptedPages) notePage(page);
  std::string text;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto named = pages.find(tables[i]);
    text += std::string(i == 0                   ? ""
                        : i + 1 == tables.size() ? " and "
                                                 : ", ") +
            tables[i] + (named == pages.end() ? "" : " (" + pageList(named->second) + ")");
  }
  return text.empty() ? text : "the damage lies in " + text;
}

int32_t readIntegrity(VEKDBCommunicator& communicator, std::vector<IntegrityFinding>& findings) {
  findings.clear();
  std::vector<std::string> rows;
  const int32_t result = integrityCheck(communicator, rows);
  const std::vector<std::string> lines = engineLines(rows);
  if (result == VEKDB_OK && lines.size() == 1 && lines[0] == kSound) return VEKDB_OK;
  if (lines.empty()) {
    // An answer without a single line is no answer: the file was not shown to be sound. Only a
    // report ended by damage has a map worth drawing.
    if (result == VEKDB_OK) return VEKDB_FAILED;
    if (result != VEKDB_CORRUPT) return result;
  }
  SchemaMap map;
  readSchemaMap(communicator, map);
  IntegrityFinding where;
  where.message = damageWhereabouts(lines, map, where.tables);
  if (!where.message.empty()) findings.push_back(std::move(where));
  for (std::size_t i = 0; i < lines.size() && i < kShownIntegrityLines; ++i) {
    findings.push_back({lines[i], tablesNamedIn(lines[i], map)});
  }
  if (lines.size() > kShownIntegrityLines) {
    const std::size_t rest = lines.size() - kShownIntegrityLines;
    findings.push_back(
        {std::to_string(rest) + (rest == 1 ? " more line" : " more lines") +
             " of the engine's report not shown" +
             (lines.size() >= kEngineLineLimit ? " (the engine stops after 100)" : ""),
         {}});
  }
  return result;
}

}  // namespace VEKWrapper
