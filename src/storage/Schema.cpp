/*
 * Supplies the SQL text from which the installation database is built or upgraded. For a file
 * without schema objects, VEKSqlite::createTables runs the statements of kTables in array order;
 * for an older file, runUpgradeStep fetches the list for one version through upgradeStep and runs
 * it front to back inside one transaction. Both paths must end in the same tables, so a layout
 * change concerns kTables and the upgrade lists alike. The column arrays repeat the names declared
 * in the statements and must change with them, in the same order. All of it is constant static
 * data, so pointers to it stay valid.
 */
#include "storage/Schema.h"

#include <iterator>

namespace VEKWrapper::schema {

namespace {
// clang-format off
constexpr const char* kProductInstallationInfoColumns[] = {"SAPCode", "ProductVersion", "ProcessorFamily", "Status"};
// All five columns form the primary key, so a row says only that the package is recorded for that
// product; inserting or replacing the same five values again still leaves one row.
constexpr const char* kPackageInstallationInfoColumns[] = {"SAPCode", "ProductVersion", "ProcessorFamily", "PackageName", "PackageVersion"};
// Key belongs to the primary key and Value does not: a product holds one Value per Key, and an
// insert-or-replace with the same Key overwrites it.
constexpr const char* kProductInstallationMetaInfoColumns[] = {"SAPCode", "ProductVersion", "ProcessorFamily", "Key", "Value"};
// The first five columns are the whole key of package_installation_info, and Key completes this
// one, so the same package under two products keeps two separate sets of values.
constexpr const char* kPackageInstallationMetaInfoColumns[] = {"SAPCode", "ProductVersion", "ProcessorFamily", "PackageName", "PackageVersion", "Key", "Value"};
// Type stands outside the primary key, which is made of the six columns before it. Two products
// are therefore linked by at most one row in each direction, and replacing it with another Type
// changes the link instead of adding a second.
constexpr const char* kProductReferenceInfoColumns[] = {"SAPCode", "ProductVersion", "ProcessorFamily", "ReferencingSAPCode", "ReferencingProductVersion", "ReferencingProcessorFamily", "Type"};
// Here the package columns come before the product columns, the reverse of
// package_installation_info, so positions in one list can't be used for the other. Type is again
// outside the primary key.
constexpr const char* kPackageReferenceInfoColumns[] = {"PackageName", "PackageVersion", "SAPCode", "ProductVersion", "ProcessorFamily", "Type"};
// TimeOfAction is part of the primary key, so the same action on the same product at two times
// gives two rows, while a repeat with an equal time text falls on the existing row.
constexpr const char* kUserActionInfoColumns[] = {"SAPCode", "ProductVersion", "ProcessorFamily", "Action", "TimeOfAction"};
// Key alone is the primary key, which lets writeSchemaVersions replace the version rows in place
// after an upgrade: schema_version becomes "2" and schema_compatibility_version "1".
constexpr const char* kMetaTableColumns[] = {"Key", "Value"};
// clang-format on
}  // namespace

// One statement per line, so that each reads (and can be searched for) as the engine gets it;
// its columns follow it.
// clang-format off
const std::array<Table, kTableCount> kTables = {{
    {kProductInstallationInfo,
     "CREATE TABLE product_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Status INT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily) )",
     kProductInstallationInfoColumns, std::size(kProductInstallationInfoColumns)},
    {kPackageInstallationInfo,
     "CREATE TABLE package_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName varchar(36), PackageVersion varchar(36), constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion) )",
     kPackageInstallationInfoColumns, std::size(kPackageInstallationInfoColumns)},
    {kProductInstallationMetaInfo,
     "CREATE TABLE product_installation_meta_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Key) )",
     kProductInstallationMetaInfoColumns, std::size(kProductInstallationMetaInfoColumns)},
    {kPackageInstallationMetaInfo,
     "CREATE TABLE package_installation_meta_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName  varchar(36), PackageVersion varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion, Key) )",
     kPackageInstallationMetaInfoColumns, std::size(kPackageInstallationMetaInfoColumns)},
    {kProductReferenceInfo,
     "CREATE TABLE product_reference_info ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), ReferencingSAPCode varchar(36), ReferencingProductVersion varchar(36), ReferencingProcessorFamily varchar(36), Type varchar, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, ReferencingSAPCode, ReferencingProductVersion, ReferencingProcessorFamily) )",
     kProductReferenceInfoColumns, std::size(kProductReferenceInfoColumns)},
    {kPackageReferenceInfo,
     "CREATE TABLE Package_reference_info ( PackageName varchar(36), PackageVersion varchar(36), SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Type TEXT,  constraint pk PRIMARY KEY (PackageName, PackageVersion, SAPCode, ProductVersion, ProcessorFamily) )",
     kPackageReferenceInfoColumns, std::size(kPackageReferenceInfoColumns)},
    {kUserActionInfo,
     "CREATE TABLE user_action_info ( SAPCode varchar(36), ProductVersion varchar(36) , ProcessorFamily varchar(36), Action TEXT, TimeOfAction TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Action, TimeOfAction) )",
     kUserActionInfoColumns, std::size(kUserActionInfoColumns)},
    {kMetaTable, kCreateMetaTable, kMetaTableColumns, std::size(kMetaTableColumns)},
}};

// Statements 5 to 40 rebuild seven tables, since SQLite can't add a column to an existing primary
// key. Each table is created as _new, filled from the old one, given its ProcessorFamily, and then
// takes the old name, which is free only after the DROP. That is five statements per table and six
// for product_reference_info, with its two family columns: 4 + 6 * 5 + 6 = 40. The copy leaves the
// family NULL until the UPDATE, whose double-quoted "64Bit" SQLite reads as a string because no
// column has that name. One failing statement, even a DROP INDEX, rolls back the whole step.
const std::array<const char*, kUpgradeFromVersion1Count> kUpgradeFromVersion1 = {
    /*  1 */ "DROP INDEX PackageInstallationInfo_index_all ",
    /*  2 */ "DROP INDEX PackageInstallationMetaInfo_index_all ",
    /*  3 */ "DROP INDEX ProductInstallationInfo_index_all ",
    /*  4 */ "DROP INDEX ProductInstallationMetaInfo_index_all ",
    /*  5 */ "CREATE TABLE product_installation_info_new ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Status INT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily) )",
    /*  6 */ "INSERT INTO product_installation_info_new ( SAPCode, ProductVersion, Status ) SELECT SAPCode, ProductVersion, Status FROM product_installation_info",
    /*  7 */ "UPDATE product_installation_info_new SET ProcessorFamily = \"64Bit\"",
    /*  8 */ "DROP TABLE product_installation_info",
    /*  9 */ "ALTER TABLE product_installation_info_new RENAME TO product_installation_info",
    /* 10 */ "CREATE TABLE product_installation_meta_info_new ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Key) )",
    /* 11 */ "INSERT INTO product_installation_meta_info_new ( SAPCode, ProductVersion, Key, Value ) SELECT SAPCode, ProductVersion, Key, Value FROM product_installation_meta_info",
    /* 12 */ "UPDATE product_installation_meta_info_new SET ProcessorFamily = \"64Bit\"",
    /* 13 */ "DROP TABLE product_installation_meta_info",
    /* 14 */ "ALTER TABLE product_installation_meta_info_new RENAME TO product_installation_meta_info",
    /* 15 */ "CREATE TABLE package_installation_info_new ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName varchar(36), PackageVersion varchar(36), constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion) )",
    /* 16 */ "INSERT INTO package_installation_info_new ( SAPCode, ProductVersion, PackageName, PackageVersion ) SELECT SAPCode, ProductVersion, PackageName, PackageVersion FROM package_installation_info",
    /* 17 */ "UPDATE package_installation_info_new SET ProcessorFamily = \"64Bit\"",
    /* 18 */ "DROP TABLE package_installation_info",
    /* 19 */ "ALTER TABLE package_installation_info_new RENAME TO package_installation_info",
    /* 20 */ "CREATE TABLE package_installation_meta_info_new ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName  varchar(36), PackageVersion varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion, Key) )",
    /* 21 */ "INSERT INTO package_installation_meta_info_new ( SAPCode, ProductVersion, PackageName, PackageVersion, Key, Value ) SELECT SAPCode, ProductVersion, PackageName, PackageVersion, Key, Value FROM package_installation_meta_info",
    /* 22 */ "UPDATE package_installation_meta_info_new SET ProcessorFamily = \"64Bit\"",
    /* 23 */ "DROP TABLE package_installation_meta_info",
    /* 24 */ "ALTER TABLE package_installation_meta_info_new RENAME TO package_installation_meta_info",
    /* 25 */ "CREATE TABLE product_reference_info_new ( SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), ReferencingSAPCode varchar(36), ReferencingProductVersion varchar(36), ReferencingProcessorFamily varchar(36), Type varchar, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, ReferencingSAPCode, ReferencingProductVersion, ReferencingProcessorFamily) )",
    /* 26 */ "INSERT INTO product_reference_info_new ( SAPCode, ProductVersion, ReferencingSAPCode, ReferencingProductVersion, Type ) SELECT SAPCode, ProductVersion, ReferencingSAPCode, ReferencingProductVersion, Type FROM product_reference_info",
    /* 27 */ "UPDATE product_reference_info_new SET ProcessorFamily = \"64Bit\"",
    /* 28 */ "UPDATE product_reference_info_new SET ReferencingProcessorFamily = \"64Bit\"",
    /* 29 */ "DROP TABLE product_reference_info",
    /* 30 */ "ALTER TABLE product_reference_info_new RENAME TO product_reference_info",
    /* 31 */ "CREATE TABLE Package_reference_info_new ( PackageName varchar(36), PackageVersion varchar(36), SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Type TEXT,  constraint pk PRIMARY KEY (PackageName, PackageVersion, SAPCode, ProductVersion, ProcessorFamily) )",
    /* 32 */ "INSERT INTO Package_reference_info_new ( PackageName, PackageVersion, SAPCode, ProductVersion, Type ) SELECT PackageName, PackageVersion, SAPCode, ProductVersion, Type FROM Package_reference_info",
    /* 33 */ "UPDATE Package_reference_info_new SET ProcessorFamily = \"64Bit\"",
    /* 34 */ "DROP TABLE Package_reference_info",
    /* 35 */ "ALTER TABLE Package_reference_info_new RENAME TO Package_reference_info",
    /* 36 */ "CREATE TABLE user_action_info_new ( SAPCode varchar(36), ProductVersion varchar(36) , ProcessorFamily varchar(36), Action TEXT, TimeOfAction TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Action, TimeOfAction) )",
    /* 37 */ "INSERT INTO user_action_info_new ( SAPCode, ProductVersion, Action, TimeOfAction ) SELECT SAPCode, ProductVersion, Action, TimeOfAction FROM user_action_info",
    /* 38 */ "UPDATE user_action_info_new SET ProcessorFamily = \"64Bit\"",
    /* 39 */ "DROP TABLE user_action_info",
    /* 40 */ "ALTER TABLE user_action_info_new RENAME TO user_action_info",
};
// clang-format on

const char* const* upgradeStep(int32_t version, std::size_t& count) {
  // Version 0, which readSchemaVersions reports for a file without vek_meta, doesn't arrive here
  // as such: runUpgradeSteps starts it at step 1. A higher kCurrentVersion needs a branch for each
  // version below it, or the upgrade stops at the first one lacking a step.
  if (version == 1) {
    // The count and the pointer must come from the same array, because runUpgradeStep indexes the
    // statements up to this count. The list doesn't create vek_meta or write versions;
    // runUpgradeStep does that around it, in the same transaction.
    count = kUpgradeFromVersion1.size();
    return kUpgradeFromVersion1.data();
  }
  // The null result makes runUpgradeStep set SQLITE_ERROR and return before it changes a setting
  // or opens a transaction, so the file stays untouched.
  count = 0;
  return nullptr;
}

}  // namespace VEKWrapper::schema
