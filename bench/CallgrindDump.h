// One profile that callgrind wrote ("callgrind.out.PID.N"): what triggered it, the instructions
// counted, and the call graph by function name, from which inclusive counts are summed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace vekdb_bench {

struct CallgrindDump {
  std::string trigger;  // "Client Request: NAME" for a dump a program asked for by NAME
  uint64_t total = 0;   // instructions executed while collecting
  std::map<std::string, uint64_t> selfCost;  // per function, without what it called
  // Per (caller, callee), the instructions of the calls, callee's own and everything below.
  std::map<std::pair<std::string, std::string>, uint64_t> callCost;
};

// Reads a profile of instructions ("events: Ir" first), written with or without compressed
// names and positions; false, with `error` set, when the file cannot be read as one.
bool readCallgrindDump(const std::filesystem::path& file, CallgrindDump& dump, std::string& error);

}  // namespace vekdb_bench
