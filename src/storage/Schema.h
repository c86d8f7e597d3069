// The format of the installation database: its eight tables with their exact creation
// statements and their columns (the engine stores them verbatim, so their texts are part of the
// format), the version rows of vek_meta, and the statements that upgrade an older layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VEKWrapper::schema {

inline constexpr int32_t kCurrentVersion = 2;
inline constexpr int32_t kCompatibilityVersion = 1;
inline constexpr const char* kCurrentVersionText = "2";
inline constexpr const char* kCompatibilityVersionText = "1";

inline constexpr const char* kProductInstallationInfo = "product_installation_info";
inline constexpr const char* kPackageInstallationInfo = "package_installation_info";
inline constexpr const char* kProductInstallationMetaInfo = "product_installation_meta_info";
inline constexpr const char* kPackageInstallationMetaInfo = "package_installation_meta_info";
inline constexpr const char* kProductReferenceInfo = "product_reference_info";
inline constexpr const char* kPackageReferenceInfo = "Package_reference_info";
inline constexpr const char* kUserActionInfo = "user_action_info";
inline constexpr const char* kMetaTable = "vek_meta";
inline constexpr const char* kSchemaVersionKey = "schema_version";
inline constexpr const char* kCompatibilityVersionKey = "schema_compatibility_version";

struct Table {
  const char* name;
  const char* createStatement;
  // The columns the statement declares, in their stored order.
  const char* const* columns;
  std::size_t columnCount;

  std::vector<std::string> columnNames() const { return {columns, columns + columnCount}; }
};

// In the order a new database receives them; vek_meta is last.
inline constexpr std::size_t kTableCount = 8;
extern const std::array<Table, kTableCount> kTables;

inline constexpr const char* kCreateMetaTable =
    "CREATE TABLE vek_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) )";

// The statements that turn a database of the version a step starts from into the next
// version. Only version 1 has a step.
inline constexpr std::size_t kUpgradeFromVersion1Count = 40;
extern const std::array<const char*, kUpgradeFromVersion1Count> kUpgradeFromVersion1;

// The statements of the step that starts at `version`, or null when there is no such step;
// `count` receives their number.
const char* const* upgradeStep(int32_t version, std::size_t& count);

}  // namespace VEKWrapper::schema
