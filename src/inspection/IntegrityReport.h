// What the engine's integrity check says of a file, in the words the check reports: where the
// damage lies, as the tables its pages and objects belong to, then the engine's first lines as it
// wrote them and how many more it gave. Read as far as the damage lets the engine go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inspection/InspectionQueries.h"

namespace VEKWrapper {

class VEKDBCommunicator;

// The engine's lines shown in full; the rest are counted.
inline constexpr std::size_t kShownIntegrityLines = 10;

struct IntegrityFinding {
  std::string message;
  std::vector<std::string> tables;  // the tables it is about, in the order named
};

// The findings for a sound file are none. VEKDB_OK when the engine finished its report, else
// the code of the failure that ended it part-way, with the findings of the lines it gave first.
int32_t readIntegrity(VEKDBCommunicator& communicator, std::vector<IntegrityFinding>& findings);

// The tables one line of the engine's report is about, each once in the order named: the pages it
// names ("Page 21: ...", "On tree page 22 cell 3: ...", "Tree 2 page 21 ...", "invalid page number
// 16") and the schema objects it names as whole words ("row 3 missing from index x").
std::vector<std::string> tablesNamedIn(const std::string& line, const SchemaMap& map);

// The line that says where the damage lies, for the tables with the pages named in them:
// "the damage lies in a (pages 21, 22) and b"; empty without tables.
std::string damageWhereabouts(const std::vector<std::string>& lines, const SchemaMap& map,
                              std::vector<std::string>& tables);

}  // namespace VEKWrapper
