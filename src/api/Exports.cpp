// The six exported functions. Nothing thrown inside the library leaves through them: running
// out of memory becomes VEKDB_OUT_OF_MEMORY, anything else VEKDB_FAILED, and whatever a failing
// call had built is released on the way out.
#include <memory>
#include <new>
#include <string>

#include "api/SessionRegistry.h"
#include "records/MetaInfoKeys.h"
#include "util/StringUtils.h"
#include "vekdb.h"

using VEKWrapper::findSessionRecord;
using VEKWrapper::issueText;
using VEKWrapper::SessionRecord;
using VEKWrapper::SessionRegistry;
using VEKWrapper::VEKDBCommunicator;

namespace {

template <typename Body>
int32_t guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VEKDB_OUT_OF_MEMORY;
  } catch (...) {
    return VEKDB_FAILED;
  }
}

VEKDBCommunicator* findCommunicator(const char* session) {
  SessionRecord* record = findSessionRecord(session);
  return record != nullptr ? record->communicator.get() : nullptr;
}

// Hands out the text that `read` gives through `out`. Once the session is found the caller always
// receives a new text: the communicator writes a value only where it says so, so on every other
// path it is the empty text.
template <typename Read>
int32_t issueProductValue(const char* session, const char** out, Read read) {
  SessionRecord* record = findSessionRecord(session);
  if (record == nullptr || !record->communicator) return VEKDB_NO_SESSION;
  std::string value;
  const int32_t result = read(*record->communicator, value);
  issueText(*record, value, out);
  return result;
}

}  // namespace

extern "C" {

VEKDB_API int32_t VEKDB_CALL vekDbCreateSession(const char** outSession, int32_t writable) {
  if (outSession == nullptr) return VEKDB_INVALID_ARGUMENT;
  return guarded([&]() -> int32_t {
    SessionRegistry& registry = SessionRegistry::instance();
    std::u16string guidText;
    (void)VAVORadid::StringUtils::newGuidText(guidText);
    std::string handleText;
    (void)VAVORadid::StringUtils::utf16ToUtf8(guidText.c_str(), handleText);

    std::unique_ptr<char[]> handle(new char[handleText.size() + 1]);
    handleText.copy(handle.get(), handleText.size());
    handle[handleText.size()] = '\0';

    auto record = std::make_unique<SessionRecord>();
    record->communicator = std::make_unique<VEKDBCommunicator>();
    const int32_t result = record->communicator->initDatabase(writable);
    if (result != VEKDB_OK) {
      record->communicator->close();
      return result;  // the record, its communicator and the handle are released here
    }
    const char* address = handle.get();
    registry.add(std::move(handle), std::move(record));
    *outSession = address;
    return VEKDB_OK;
  });
}

VEKDB_API int32_t VEKDB_CALL vekDbCloseSession(const char* session) {
  if (session == nullptr) return VEKDB_INVALID_ARGUMENT;
  return guarded([&]() -> int32_t {
    // The outcome of closing the connection is not reported: the session is gone either way.
    return SessionRegistry::instance().remove(session) ? VEKDB_OK : VEKDB_NO_SESSION;
  });
}

VEKDB_API int32_t VEKDB_CALL vekDbGetProductMetaInfo(const char* session, const char* sapCode,
                                                     const char* version,
                                                     ProcessorFamily processorFamily,
                                                     MetaInfoKey metaInfoKey,
                                                     const char** outValue) {
  if (sapCode == nullptr || version == nullptr || outValue == nullptr) {
    return VEKDB_INVALID_ARGUMENT;
  }
  return guarded([&]() -> int32_t {
    const char* key = VEKWrapper::metaInfoKeyText(metaInfoKey);
    return issueProductValue(
        session, outValue, [&](VEKDBCommunicator& communicator, std::string& value) {
          return communicator.getProductMetaInfo(sapCode, version, processorFamily, key, value);
        });
  });
}

VEKDB_API int32_t VEKDB_CALL vekDbGetProductInstallDir(const char* session, const char* sapCode,
                                                       const char* version,
                                                       ProcessorFamily processorFamily,
                                                       const char** outInstallDir) {
  if (sapCode == nullptr || version == nullptr || outInstallDir == nullptr) {
    return VEKDB_INVALID_ARGUMENT;
  }
  return guarded([&]() -> int32_t {
    // A stored directory that does not exist still reaches the caller.
    return issueProductValue(
        session, outInstallDir, [&](VEKDBCommunicator& communicator, std::string& dir) {
          return communicator.getProductInstallDir(sapCode, version, processorFamily, dir);
        });
  });
}

VEKDB_API int32_t VEKDB_CALL vekDbGetAllTopLevelProducts(const char* session,
                                                         TopLevelProduct*** outProducts,
                                                         int32_t** outCount) {
  return guarded([&]() -> int32_t {
    VEKDBCommunicator* communicator = findCommunicator(session);
    if (communicator == nullptr) return VEKDB_NO_SESSION;
    return communicator->getAllTopLevelProducts(outProducts, outCount);
  });
}

VEKDB_API int32_t VEKDB_CALL vekDbDeleteTopLevelProduct(const char* session, const char* sapCode,
                                                        const char* version,
                                                        ProcessorFamily processorFamily) {
  return guarded([&]() -> int32_t {
    VEKDBCommunicator* communicator = findCommunicator(session);
    if (communicator == nullptr) return VEKDB_NO_SESSION;
    return communicator->deleteTopLevelProduct(sapCode, version, processorFamily);
  });
}

}  // extern "C"
