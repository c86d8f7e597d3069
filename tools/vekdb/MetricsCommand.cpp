// metrics: the inventory as Prometheus series, on stdout or into a collector's textfile folder.
#include "AtomicFile.h"
#include "Commands.h"
#include "Exposition.h"

namespace vekdb_tool {

namespace {

// The file the textfile collectors of node_exporter and windows_exporter read (*.prom).
constexpr const char* kTextfileName = "vekdb.prom";

}  // namespace

int runMetrics(Context& context) {
  if (context.reporter.json()) {
    return context.reporter.usage(
        "metrics prints the Prometheus text format, not JSON; inventory --json gives the same as "
        "JSON");
  }
  std::string text;
  {
    // A database that cannot be read is a state to report, not a failure of the command: the
    // series say so (vekdb_up 0) and the collector passes it on.
    const Reporter::KeptFailures kept(context.reporter);
    Database database;
    Inventory inventory;
    int status = kExitOk;
    if (takeInventory(context, database, inventory, status)) {
      text = inventoryExposition(inventory, database.path());
    } else {
      const Reporter::Failure failure =
          context.reporter.keptFailure().value_or(Reporter::Failure{"failed", "", kExitFailed});
      text = failureExposition(failure.reason, failure.message);
    }
  }
  if (!context.options.textfileFolder) {
    if (!context.reporter.print(text)) return context.reporter.outputFailed("");
    return kExitOk;
  }
  std::string message;
  const int32_t result =
      replaceFileContent(*context.options.textfileFolder, kTextfileName, text, message);
  return result == VEKDB_OK ? kExitOk : context.reporter.fail(result, message);
}

}  // namespace vekdb_tool
