// The process-wide registry of open sessions, keyed by the address of each handle text.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "records/VEKDBCommunicator.h"
#include "util/IssuedBlocks.h"

namespace VEKWrapper {

// One open session: its communicator and every text issued to the caller through it.
struct SessionRecord {
  std::unique_ptr<VEKDBCommunicator> communicator;
  VAVORadid::IssuedBlocks issuedTexts;
};

class SessionRegistry {
 public:
  // The registry, created empty by the first call that needs it and never destroyed: sessions
  // still open when the library is unloaded are neither closed nor freed.
  static SessionRegistry& instance();

  // Registers the record under the handle text, which the registry owns from now on.
  void add(std::unique_ptr<char[]> handle, std::unique_ptr<SessionRecord> record);

  // The record of a handle, by address; null when the address is not registered.
  SessionRecord* find(const char* handle) const;

  // Closes the session's connection, destroys its communicator, frees its texts, its record and
  // its handle, and erases its entry. False when the handle is not registered.
  bool remove(const char* handle);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::unique_ptr<char[]> handle;
    std::unique_ptr<SessionRecord> record;
  };
  std::unordered_map<const char*, Entry> entries_;
};

// The session's record; creates the registry when needed.
SessionRecord* findSessionRecord(const char* session);

// Hands a copy of `text` to the caller through `out` and records the block for release at close.
void issueText(SessionRecord& record, const std::string& text, const char** out);

}  // namespace VEKWrapper
