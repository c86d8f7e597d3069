// vekdb: inspect, explain and safely prune the installation database from a shell.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Output.h"
#include "StandardStreams.h"
#include "util/StringUtils.h"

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
  if (options.command != nullptr) return options.command->run(context);
  return reporter.usage("no command given");
}

int run(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  Options options;
  std::string error;
  const bool parsed = parseCommandLine(argc, argv.data(), options, error);
  Reporter reporter(options.json);
  // A write error on stdout fails the run, whichever command met it.
  return reporter.finish(parsed ? dispatch(options, reporter) : reporter.usage(error));
}

#if defined(_WIN32)
VAVORadid::Outcome commandLineArguments(int argc, wchar_t* argv[],
                                        std::vector<std::string>& arguments) {
  for (int i = 0; i < argc; ++i) {
    std::string text;
    // wchar_t is UTF-16 on Windows; malformed text (a lone surrogate) becomes U+FFFD.
    const VAVORadid::Outcome converted =
        VAVORadid::StringUtils::utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i]), text);
    if (!converted) return converted;
    arguments.push_back(std::move(text));
  }
  return true;
}
#else
VAVORadid::Outcome commandLineArguments(int argc, char* argv[],
                                        std::vector<std::string>& arguments) {
  arguments.assign(argv, argv + argc);
  return true;
}
#endif

}  // namespace

// Windows hands a program its arguments as UTF-16 (as typed, whatever the console's code page);
// they are read as such and made UTF-8, the tool's text everywhere.
#if defined(_WIN32)
int wmain(int argc, wchar_t* argv[]) {
#else
int main(int argc, char* argv[]) {
#endif
  vekdb_tool::StandardStreams streams;
  try {
    std::vector<std::string> arguments;
    const VAVORadid::Outcome read = commandLineArguments(argc, argv, arguments);
    if (read) return run(arguments);
    std::cerr << (read.isOutOfMemory() ? "vekdb: out of memory"
                                       : "vekdb: failed: the command line cannot be read as text")
              << std::endl;
  } catch (const std::bad_alloc&) {
    std::cerr << "vekdb: out of memory" << std::endl;
  } catch (const std::exception& failure) {
    std::cerr << "vekdb: failed: " << failure.what() << std::endl;
  } catch (...) {
    std::cerr << "vekdb: failed" << std::endl;
  }
  return vekdb_tool::kExitFailed;
}
