/*
 * Writes small database files that are damaged, oddly filled, in an older layout or fitted with
 * views and triggers of other programs, and pairs each with the product arguments to type against
 * it. Many of the writers call writeSmallInstallation for the same three products and then change
 * that file by SQL or by page, so the base has to come first. hostileFiles() is the way in: its
 * table holds the writers as function pointers, which take just the path. The lock, read-only and
 * path cases reuse the plain installation and differ in their flags alone.
 */
#include "HostileFiles.h"

#include "support/Files.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {

namespace {

// The text a key column holds in the rows written beside the installation: A 1.0 64Bit, which
// uses B 1.0 64Bit.
std::string usualText(const std::string& table, const std::string& column) {
  // Texts come back as SQL literals, quotes included, ready to be pasted into VALUES. In
  // product_reference_info SAPCode names the used product and ReferencingSAPCode its user, so
  // together they say that A uses B.
  if (column == "SAPCode") return table == "product_reference_info" ? "'B'" : "'A'";
  if (column == "ReferencingSAPCode") return "'A'";
  if (column.find("Version") != std::string::npos) return "'1.0'";
  if (column.find("Family") != std::string::npos) return "'64Bit'";
  if (column == "PackageName") return "'a-main'";
  if (column == "Key") return "'Name'";
  if (column == "Action") return "'install'";
  if (column == "TimeOfAction") return "'2026-02-02T00:00:00Z'";
  if (column == "Status") return "1";
  return "'hostile'";
}

// For every record table and every column of its primary key, one more row whose cell in that
// column is `cell` applied to the text it usually holds: the same bytes as a BLOB, NULL, '',
// the text with a NUL character after it.
void addRowsWithKeyCell(const std::string& path, std::string (*cell)(const std::string& text)) {
  std::string sql = "BEGIN;";
  for (const char* table : kRecordTables) {
    // cid, name, type, notnull, default, pk
    const Rows columns = query(path, std::string("PRAGMA table_info(") + table + ")");
    for (const auto& odd : columns) {
      // table_info gives pk as 0 for a column outside the primary key, else its 1-based place in
      // the key.
      if (odd[5] == "0") continue;
      std::string values;
      for (const auto& column : columns) {
        const std::string text = usualText(table, column[1]);
        // The values keep the order of table_info, as an INSERT without column names needs. With
        // blob keys, an odd SAPCode turns 'A' into CAST('A' AS BLOB) while the version beside it
        // stays '1.0'.
        values += (values.empty() ? "" : ", ") + (column[1] == odd[1] ? cell(text) : text);
      }
      // OR IGNORE passes over a row whose key exists already or whose NULL meets a NOT NULL
      // column, so one refused row does not stop the batch.
      sql += std::string("INSERT OR IGNORE INTO ") + table + " VALUES (" + values + ");";
    }
  }
  execSql(path, sql + "COMMIT;");
}

void writeWithBlobKeys(const std::string& path) {
  writeSmallInstallation(path);
  addRowsWithKeyCell(path, [](const std::string& text) { return "CAST(" + text + " AS BLOB)"; });
}

void writeWithNullKeys(const std::string& path) {
  writeSmallInstallation(path);
  addRowsWithKeyCell(path, [](const std::string&) { return std::string("NULL"); });
}

void writeWithNumberKeys(const std::string& path) {
  writeSmallInstallation(path);
  // The literal is unquoted: a column of TEXT affinity stores it as the text 64, one without
  // affinity as an integer.
  addRowsWithKeyCell(path, [](const std::string&) { return std::string("64"); });
}

void writeWithNulInKeys(const std::string& path) {
  writeSmallInstallation(path);
  // 'A' becomes A, NUL, x: SQL tells it from the real key, but code that reads it as a C string
  // sees just A.
  addRowsWithKeyCell(path, [](const std::string& text) { return text + " || char(0) || 'x'"; });
}

void writeWithEmptyKeys(const std::string& path) {
  writeSmallInstallation(path);
  // Unlike NULL, an empty text passes NOT NULL and compares equal to itself.
  addRowsWithKeyCell(path, [](const std::string&) { return std::string("''"); });
}

// Products of family texts no installer of ours writes, each using and used by A.
void writeWithOddFamilies(const std::string& path) {
  writeSmallInstallation(path);
  const std::string families[] = {"Arm", "64bit", "64Bit\x1b[2J\x07\r", "\xff\xfe\xc0",
                                  std::string(20000, 'x')};
  // The codes follow the order of the array, ODD1 for Arm and ODD2 for 64bit. hostileFiles() names
  // ODD2, so a new family belongs at the end.
  int number = 0;
  for (const std::string& family : families) {
    const std::string code = "ODD" + std::to_string(++number);
    addProduct(path, code, "1.0", family);
    addMeta(path, code, "1.0", family, "Name", "Odd " + family);
    addPackage(path, code, "1.0", family, "odd-package", "1.0");
    addReference(path, code, "1.0", family, "A", "1.0", "64Bit");
    addReference(path, "C", "1.0", "32Bit", code, "1.0", family);
  }
}

// Keys here are code and version with no family. The trigger gives user_action_info four values to
// match; with a family column added to that table, the same INSERT would no longer fit.
void writeOlderLayout(const std::string& path) {
  createVersion1Database(path);
  execSql(path,
          "INSERT INTO product_installation_info VALUES ('ZOLD', '1.0', 2), ('ZLIB', '1.0', 1);"
          "INSERT INTO product_installation_meta_info VALUES ('ZOLD', '1.0', 'InstallDir', "
          "'C:\\windows');"
          "INSERT INTO package_installation_info VALUES ('ZOLD', '1.0', 'core', '1.0');"
          "INSERT INTO product_reference_info VALUES ('ZLIB', '1.0', 'ZOLD', '1.0', "
          "'dependency');"
          "CREATE VIEW old_products AS SELECT SAPCode FROM product_installation_info;"
          // Another program's bookkeeping written for the old columns, which the upgrade keeps.
          "CREATE TRIGGER old_bookkeeping AFTER DELETE ON product_installation_info BEGIN "
          "INSERT INTO user_action_info VALUES (old.SAPCode, old.ProductVersion, 'uninstall', "
          "'2026-03-03T00:00:00Z'); END;");
}

void writeWithZeroedPage(const std::string& path) {
  writeSmallInstallation(path);
  // Only the root page of this table's b-tree is zeroed. The schema stays readable, so the damage
  // shows when the references are read, not when the file is opened.
  overwritePage(path,
                std::stoll(queryValue(path,
                                      "SELECT rootpage FROM sqlite_master WHERE name = "
                                      "'product_reference_info'")),
                '\0');
}

void writeTruncated(const std::string& path) {
  writeSmallInstallation(path);
  // Page 1 holds the header and the root of the schema table, so the file still looks like a
  // database, while tables rooted past page 3 point beyond its end.
  keepFirstPages(path, 3);
}

void writeNotADatabase(const std::string& path) {
  // The file is longer than a database header but does not begin with SQLite's magic string, so it
  // is refused for its content, not its size.
  writeFile(path, "A 1.0 64Bit\nB 1.0 64Bit\n" + std::string(3000, '#') + "\n");
}

// SQLite takes a file of zero bytes as a valid database without tables, so the failure to expect
// is a missing table, not a bad file.
void writeEmptyFile(const std::string& path) { writeFile(path, ""); }

void writeWithAbortingTrigger(const std::string& path) {
  writeSmallInstallation(path);
  // ABORT undoes the DELETE that fired the trigger but leaves the surrounding transaction open,
  // unlike the ROLLBACK of writeWithRollingBackTrigger.
  execSql(path,
          "CREATE TRIGGER keep_products BEFORE DELETE ON product_installation_info BEGIN "
          "SELECT RAISE(ABORT, 'records are kept by the asset manager'); END;");
}

void writeWithIgnoringTrigger(const std::string& path) {
  writeSmallInstallation(path);
  // IGNORE skips the row without an error: the DELETE reports success, yet the product and its
  // references are still there.
  execSql(path,
          "CREATE TRIGGER keep_products BEFORE DELETE ON product_installation_info BEGIN "
          "SELECT RAISE(IGNORE); END;"
          "CREATE TRIGGER keep_references BEFORE DELETE ON product_reference_info BEGIN "
          "SELECT RAISE(IGNORE); END;");
}

// Another program that undoes the whole transaction part-way through the removal, after which
// each statement that follows commits on its own.
void writeWithRollingBackTrigger(const std::string& path) {
  writeSmallInstallation(path);
  execSql(path,
          "CREATE TRIGGER undo_removal BEFORE DELETE ON product_reference_info BEGIN "
          "SELECT RAISE(ROLLBACK, 'the asset manager undoes it'); END;");
}

// Another program's bookkeeping, which writes rows of its own and of the record tables, some
// for the very product being removed, while the removal runs.
void writeWithBookkeepingTrigger(const std::string& path) {
  writeSmallInstallation(path);
  // OR REPLACE lets the trigger fire again for a code already noted, since removals is keyed by
  // the code alone.
  execSql(path,
          "CREATE TABLE removals (SAPCode PRIMARY KEY, Count INT);"
          "CREATE TRIGGER bookkeeping AFTER DELETE ON product_installation_info BEGIN "
          "INSERT OR REPLACE INTO removals VALUES (old.SAPCode, 1);"
          "INSERT OR REPLACE INTO user_action_info VALUES (old.SAPCode, old.ProductVersion, "
          "old.ProcessorFamily, 'uninstall', '2026-03-03T00:00:00Z');"
          "INSERT OR REPLACE INTO product_installation_meta_info VALUES (old.SAPCode, "
          "old.ProductVersion, old.ProcessorFamily, 'Removed', 'yes'); END;");
}

void writeWithViewForTable(const std::string& path) {
  writeSmallInstallation(path);
  // The view has the table's column names and still yields Size 10 for a-main, so reading works;
  // writing fails, as a view without an INSTEAD OF trigger cannot be modified.
  execSql(path,
          "DROP TABLE package_installation_meta_info;"
          "CREATE VIEW package_installation_meta_info AS SELECT SAPCode, ProductVersion, "
          "ProcessorFamily, PackageName, PackageVersion, 'Size' AS Key, '10' AS Value FROM "
          "package_installation_info;");
}

void writeWithViewOfMissingTable(const std::string& path) {
  writeSmallInstallation(path);
  // SQLite looks up a view's tables when the view is used, so creating it succeeds and only a
  // query on it fails.
  execSql(path, "CREATE VIEW recent_installs AS SELECT * FROM install_log;");
}

void writeWithTriggerOfMissingTable(const std::string& path) {
  writeSmallInstallation(path);
  // The trigger body is resolved when a DELETE on the product table is prepared, so that statement
  // fails before it touches a row.
  execSql(path,
          "CREATE TRIGGER log_removal AFTER DELETE ON product_installation_info BEGIN "
          "INSERT INTO install_log VALUES (old.SAPCode); END;");
}

// A uses itself beside B, B and C use each other; D and E only each other, F only itself.
void writeWithCycles(const std::string& path) {
  writeSmallInstallation(path);
  for (const char* code : {"D", "E", "F"}) addProduct(path, code, "1.0", "64Bit");
  addReference(path, "A", "1.0", "64Bit", "A", "1.0", "64Bit");
  // The base already has B using C; this row has C use B and closes the loop.
  addReference(path, "B", "1.0", "64Bit", "C", "1.0", "32Bit");
  addReference(path, "E", "1.0", "64Bit", "D", "1.0", "64Bit");
  addReference(path, "D", "1.0", "64Bit", "E", "1.0", "64Bit");
  addReference(path, "F", "1.0", "64Bit", "F", "1.0", "64Bit");
}

}  // namespace

void writeSmallInstallation(const std::string& path) {
  createCurrentDatabase(path);
  addProduct(path, "A", "1.0", "64Bit");
  addProduct(path, "B", "1.0", "64Bit");
  addProduct(path, "C", "1.0", "32Bit");
  // The used product comes first and its user second: this row says A uses B.
  addReference(path, "B", "1.0", "64Bit", "A", "1.0", "64Bit");
  addReference(path, "C", "1.0", "32Bit", "B", "1.0", "64Bit");
  for (const char* code : {"A", "B"}) addMeta(path, code, "1.0", "64Bit", "Name", code);
  addMeta(path, "C", "1.0", "32Bit", "Name", "C");
  // The folder name is derived from the database path, so it stays beside the test's own file.
  addMeta(path, "A", "1.0", "64Bit", "InstallDir", path + ".missing/A");
  addPackage(path, "A", "1.0", "64Bit", "a-main", "1.0");
  addPackageMeta(path, "A", "1.0", "64Bit", "a-main", "1.0", "Size", "10");
  addPackageReference(path, "a-main", "1.0", "A", "1.0", "64Bit");
  addUserAction(path, "A", "1.0", "64Bit", "install", "2026-01-01T00:00:00Z");
}

const std::vector<HostileFile>& hostileFiles() {
  // The family is typed as 64 though stored as 64Bit. This list is built on each call, but the
  // static table copies it just once, on the first.
  const std::vector<std::vector<std::string>> a = {{"A", "1.0", "64"}};
  static const std::vector<HostileFile> files = {
      {"blob_keys", writeWithBlobKeys, a},
      {"null_keys", writeWithNullKeys, a},
      {"number_keys", writeWithNumberKeys, a},
      {"empty_keys", writeWithEmptyKeys, a},
      {"nul_in_keys", writeWithNulInKeys, a},
      // ODD2's family text is 64bit, which a typed 64 does not name.
      {"odd_families", writeWithOddFamilies, {{"A", "1.0", "64"}, {"ODD2", "1.0", "64"}}},
      {"older_layout", writeOlderLayout, {{"ZOLD", "1.0", "64"}}},
      {"zeroed_page", writeWithZeroedPage, a},
      {"truncated", writeTruncated, a},
      {"not_a_database", writeNotADatabase, a},
      {"empty_file", writeEmptyFile, a},
      {"aborting_trigger", writeWithAbortingTrigger, a},
      {"ignoring_trigger", writeWithIgnoringTrigger, a},
      {"rolling_back_trigger", writeWithRollingBackTrigger, a},
      {"bookkeeping_trigger", writeWithBookkeepingTrigger, a},
      {"view_for_table", writeWithViewForTable, a},
      {"view_of_missing_table", writeWithViewOfMissingTable, a},
      {"trigger_of_missing_table", writeWithTriggerOfMissingTable, a},
      {"cycles", writeWithCycles, {{"A", "1.0", "64"}, {"F", "1.0", "64"}}},
      {"locked_exclusive", writeSmallInstallation, a, HeldLock::kExclusive},
      {"locked_immediate", writeSmallInstallation, a, HeldLock::kImmediate},
      {"read_only", writeSmallInstallation, a, HeldLock::kNone, true},
      {"odd_path", writeSmallInstallation, a, HeldLock::kNone, false, true},
  };
  // The reference stays valid until the program ends, so callers may keep pointers to the entries.
  return files;
}

}  // namespace vekdb_test
