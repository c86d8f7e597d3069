// The commands. Each works on an open database and gives the tool's exit status.
#pragma once

#include "CommandLine.h"
#include "Database.h"
#include "JsonShapes.h"
#include "Output.h"
#include "inspection/Inventory.h"

namespace vekdb_tool {

using VEKWrapper::Inventory;

struct Context {
  const Options& options;
  Reporter& reporter;
};

// Opens the database the options name; false after reporting the failure in `status`.
bool openDatabase(Context& context, Database& database, bool writable, int& status);
// The same for reading, for the check: a file the library's open refuses as damaged is opened
// past the damage instead, and `damaged` says so.
bool openDatabaseForCheck(Context& context, Database& database, bool& damaged, int& status);

// Fails with "no product ..." unless the product is installed.
bool requireInstalled(Context& context, Database& database, const Product& product, int& status);

int runList(Context& context);
int runFind(Context& context);
int runShow(Context& context);
int runMeta(Context& context);
int runInstallDir(Context& context);
int runTree(Context& context);
int runWhy(Context& context);
int runOrphans(Context& context);
int runRemove(Context& context);
int runCheck(Context& context);
int runHistory(Context& context);
int runAutoremove(Context& context);
int runUpgrade(Context& context);
int runInventory(Context& context);
int runMetrics(Context& context);

// Opens the database and reads its inventory; false after reporting the failure in `status`.
bool takeInventory(Context& context, Database& database, Inventory& inventory, int& status);
int runOwner(Context& context);
int runBackups(Context& context);
int runRestore(Context& context);

}  // namespace vekdb_tool
