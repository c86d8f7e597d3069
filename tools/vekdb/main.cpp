// vekdb: inspect, explain and safely prune the installation database from a shell.
#include <iostream>
#include <new>

#include "CommandLine.h"
#include "Commands.h"
#include "Output.h"

namespace {

using namespace vekdb_tool;

int dispatch(const Options& options, Reporter& reporter) {
  if (options.help) {
    if (options.json) {
      reporter.printJson(Json{{"help", helpText(options.command)}});
    } else {
      std::cout << helpText(options.command);
    }
    return kExitOk;
  }
  if (options.version) {
    if (options.json) {
      reporter.printJson(Json{{"version", VEKDB_VERSION}});
    } else {
      std::cout << "vekdb " << VEKDB_VERSION << "\n";
    }
    return kExitOk;
  }
  Context context{options, reporter};
  switch (options.command) {
    case Command::kList:
      return runList(context);
    case Command::kFind:
      return runFind(context);
    case Command::kShow:
      return runShow(context);
    case Command::kMeta:
      return runMeta(context);
    case Command::kInstallDir:
      return runInstallDir(context);
    case Command::kTree:
      return runTree(context);
    case Command::kWhy:
      return runWhy(context);
    case Command::kOrphans:
      return runOrphans(context);
    case Command::kRemove:
      return runRemove(context);
    case Command::kAutoremove:
      return runAutoremove(context);
    case Command::kNone:
      break;
  }
  return reporter.usage("no command given");
}

int run(int argc, const char* const argv[]) {
  Options options;
  std::string error;
  const bool parsed = parseCommandLine(argc, argv, options, error);
  Reporter reporter(options.json);
  // A write error on stdout fails the run, whichever command met it.
  return reporter.finish(parsed ? dispatch(options, reporter) : reporter.usage(error));
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "vekdb: out of memory" << std::endl;
  } catch (const std::exception& failure) {
    std::cerr << "vekdb: failed: " << failure.what() << std::endl;
  } catch (...) {
    std::cerr << "vekdb: failed" << std::endl;
  }
  return vekdb_tool::kExitFailed;
}
