/*
 * Keeps the open sessions in one map and hands out borrowed records. A handle is matched by
 * pointer, so an equal text at another address finds nothing.
 */
#include "api/SessionRegistry.h"

namespace VEKWrapper {

SessionRegistry& SessionRegistry::instance() {
  // Deliberately never destroyed; see the header.
  static SessionRegistry* registry = new SessionRegistry();
  return *registry;
}

void SessionRegistry::add(std::unique_ptr<char[]> handle, std::unique_ptr<SessionRecord> record) {
  // Read before the move, which leaves `handle` null. The text itself stays where it is, so the
  // key remains valid inside the entry.
  const char* key = handle.get();
  entries_.emplace(key, Entry{std::move(handle), std::move(record)});
}

SessionRecord* SessionRegistry::find(const char* handle) const {
  const auto entry = entries_.find(handle);
  return entry == entries_.end() ? nullptr : entry->second.record.get();
}

bool SessionRegistry::remove(const char* handle) {
  const auto entry = entries_.find(handle);
  if (entry == entries_.end()) return false;
  SessionRecord& record = *entry->second.record;
  if (record.communicator) {
    record.communicator->close();
    record.communicator.reset();
  }
  record.issuedTexts.clear();
  // `record` dangles from here on. The erase below goes by iterator and does not read the freed
  // handle text.
  entry->second.record.reset();
  entry->second.handle.reset();
  entries_.erase(entry);
  return true;
}

SessionRecord* findSessionRecord(const char* session) {
  return SessionRegistry::instance().find(session);
}

void issueText(SessionRecord& record, const std::string& text, const char** out) {
  *out = record.issuedTexts.issueText(text);
}

}  // namespace VEKWrapper
