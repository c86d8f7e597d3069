// check: what is wrong with the database, one line per problem with what to do about it, and a
// count per kind.
#include <algorithm>

#include "Commands.h"
#include "ProblemHints.h"
#include "Progress.h"
#include "Style.h"
#include "inspection/DatabaseCheck.h"

namespace vekdb_tool {

using VEKWrapper::kProblemKinds;
using VEKWrapper::Problem;

namespace {

// The kinds stand in a column as wide as the longest, so that the products line up.
std::size_t kindWidth() {
  std::size_t width = 0;
  for (const char* kind : kProblemKinds) {
    width = std::max(width, std::char_traits<char>::length(kind));
  }
  return width;
}

// The problems one line each, each followed by what to do about it, indented under the message;
// a hint the problem before has given already is not repeated.
std::string problemLines(const std::vector<Problem>& problems,
                         const std::optional<std::string>& databaseFile, bool colour) {
  static const std::size_t width = kindWidth();
  const std::string indent(width + 2, ' ');
  std::string text;
  std::string previousHint;
  for (const Problem& problem : problems) {
    const std::string kind = kProblemKinds[problem.kind];
    text += painted(kind, Paint::kProblem, colour) + std::string(width - kind.size() + 2, ' ');
    if (problem.product) text += displayText(productText(*problem.product)) + ": ";
    text += displayText(problem.message) + "\n";
    const std::string hint = problemHint(problem, databaseFile);
    if (!hint.empty() && hint != previousHint) text += indent + "-> " + displayText(hint) + "\n";
    previousHint = hint;
  }
  return text;
}

std::vector<std::size_t> countsOf(const std::vector<Problem>& problems) {
  std::vector<std::size_t> counts(kProblemKinds.size(), 0);
  for (const Problem& problem : problems) ++counts[problem.kind];
  return counts;
}

std::string summary(const std::vector<Problem>& problems, const std::string& path) {
  if (problems.empty()) return "No problems found in " + displayText(path) + ".\n";
  const std::vector<std::size_t> counts = countsOf(problems);
  std::string perKind;
  for (std::size_t kind = 0; kind < kProblemKinds.size(); ++kind) {
    if (counts[kind] == 0) continue;
    perKind +=
        (perKind.empty() ? "" : ", ") + std::to_string(counts[kind]) + " " + kProblemKinds[kind];
  }
  return "\n" + std::to_string(problems.size()) +
         (problems.size() == 1 ? " problem" : " problems") + " found in " + displayText(path) +
         ": " + perKind + ".\n";
}

Json problemsJson(const std::vector<Problem>& problems,
                  const std::optional<std::string>& databaseFile) {
  Json list = Json::array();
  for (const Problem& problem : problems) {
    list.push_back(Json{{"kind", kProblemKinds[problem.kind]},
                        {"product", problem.product ? productJson(*problem.product) : Json()},
                        {"message", problem.message},
                        {"tables", problem.tables},
                        {"hint", problemHint(problem, databaseFile)}});
  }
  return list;
}

}  // namespace

int runCheck(Context& context) {
  const Reporter::CheckRun checkRun(context.reporter);
  std::vector<Problem> problems;
  int32_t result = VEKDB_OK;
  Database database;
  bool damaged = false;
  {
    const ProgressLine progress("checking the database");
    int status = kExitOk;
    if (!openDatabaseForCheck(context, database, damaged, status)) return status;
    result = VEKWrapper::checkDatabase(database.communicator(), problems, database.olderLayout());
  }
  const std::string& path = database.path();
  // The hints' commands reach the file checked: --db's (as the absolute path, so that they work
  // from any folder), else the one the environment or the machine names, which the same
  // commands reach without it.
  const std::optional<std::string> databaseFile =
      context.options.databaseFile ? std::optional<std::string>(path) : std::nullopt;
  // A file the library refuses to open is never sound, whatever the engine could still read.
  if (damaged && result == VEKDB_OK) result = VEKDB_CORRUPT;
  if (result != VEKDB_OK) {
    // What was found is shown, but the run fails: an unfinished check must never read as a
    // verdict on the file.
    const std::string message =
        "the check of " + path + " could not be completed" +
        (damaged ? ": the library cannot open the file, which the engine finds damaged" : "") +
        (problems.empty()
             ? ""
             : " (" + std::to_string(problems.size()) +
                   (problems.size() == 1 ? " problem" : " problems") + " found before it stopped)");
    if (context.reporter.json()) {
      return context.reporter.failWith(result, message,
                                       Json{{"problems", problemsJson(problems, databaseFile)}});
    }
    if (!context.reporter.print(problemLines(problems, databaseFile, context.reporter.colour()))) {
      return context.reporter.outputFailed("");
    }
    return context.reporter.fail(result, message);
  }

  if (context.reporter.json()) {
    Json counts = Json::object();
    const std::vector<std::size_t> perKind = countsOf(problems);
    for (std::size_t kind = 0; kind < kProblemKinds.size(); ++kind) {
      counts[kProblemKinds[kind]] = perKind[kind];
    }
    context.reporter.printJson(Json{{"clean", problems.empty()},
                                    {"problems", problemsJson(problems, databaseFile)},
                                    {"counts", counts}});
  } else {
    context.reporter.print(problemLines(problems, databaseFile, context.reporter.colour()) +
                           summary(problems, path));
  }
  return problems.empty() ? kExitOk : kExitFailed;
}

}  // namespace vekdb_tool
