/*
 * Generates SQLite installation databases whose contents follow from the arguments alone, so the
 * expected results can be worked out beforehand. A small writer class wraps the connection and
 * turns SQL errors into exceptions; the generating functions send it rows inside one transaction
 * each. The product database has to be made first, because the tree and the cycle are added to
 * tables that already exist. Row counts are read back through the same class.
 */
#include "Dataset.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "storage/Schema.h"

namespace vekdb_bench {

namespace {

namespace schema = VEKWrapper::schema;

// Owns the connection and closes it when it goes out of scope. If an exception ends a generating
// function before its COMMIT, closing rolls the open transaction back. Copying is disabled because
// two owners would close the same handle.
class Writer {
 public:
  explicit Writer(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
  }
  ~Writer() { sqlite3_close(db_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied first, because the buffer belongs to SQLite and is freed on the next line.
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("SQL failed: " + message + " in: " + sql);
    }
  }

  // Inserts one row; every value is bound as text except a null pointer.
  void insert(const char* sql, std::initializer_list<const char*> values) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("cannot prepare ") + sql);
    }
    // SQLite numbers parameters from 1. Values have to be listed in the order of the question
    // marks; a parameter without one would be stored as NULL.
    int index = 1;
    for (const char* value : values) {
      if (value == nullptr) {
        sqlite3_bind_null(statement, index++);
      } else {
        sqlite3_bind_text(statement, index++, value, -1, SQLITE_TRANSIENT);
      }
    }
    const int result = sqlite3_step(statement);
    // Finalized before the result is examined, so the exception does not leave the statement
    // behind.
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE) throw std::runtime_error(std::string("insert failed: ") + sql);
  }

  // Writes six rows: the product, three meta values and two packages. The third meta key is left
  // to the caller, so dependencies can carry another one than top-level products. The status is
  // bound as text like everything else, hence the CAST in the first statement.
  void addProduct(const Product& product, int status, const std::string& installDir,
                  const char* thirdKey, const std::string& thirdValue) {
    const char* family = familyText(product.family);
    const char* sap = product.sapCode.c_str();
    const char* version = product.version.c_str();
    const std::string statusText = std::to_string(status);
    insert("INSERT INTO product_installation_info VALUES (?, ?, ?, CAST(? AS INTEGER))",
           {sap, version, family, statusText.c_str()});
    const std::string name = "Product " + product.sapCode + " Suite";
    const char* kMeta = "INSERT INTO product_installation_meta_info VALUES (?, ?, ?, ?, ?)";
    insert(kMeta, {sap, version, family, "InstallDir", installDir.c_str()});
    insert(kMeta, {sap, version, family, "Name", name.c_str()});
    insert(kMeta, {sap, version, family, thirdKey, thirdValue.c_str()});
    for (const char* suffix : {"Core", "Resources"}) {
      const std::string package = product.sapCode + suffix;
      insert("INSERT INTO package_installation_info VALUES (?, ?, ?, ?, ?)",
             {sap, version, family, package.c_str(), "1.0.0"});
    }
  }

  int64_t singleInteger(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Stays -1 when the statement fails or yields no row, which a row count can never be.
    int64_t value = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  }

  // The used product fills the first three columns and its user the referencing ones. A product
  // counts as top-level when no row has it in the first three, so swapping the arguments would
  // turn the graph around.
  void addReference(const Product& used, const Product& user) {
    insert("INSERT INTO product_reference_info VALUES (?, ?, ?, ?, ?, ?, ?)",
           {used.sapCode.c_str(), used.version.c_str(), familyText(used.family),
            user.sapCode.c_str(), user.version.c_str(), familyText(user.family), "dependency"});
  }

 private:
  static const char* familyText(int32_t family) { return family == 0 ? "32Bit" : "64Bit"; }

  sqlite3* db_ = nullptr;
};

// Pads to five digits: ("PRD", 7) gives "PRD00007". Up to 99999 the names therefore sort in number
// order.
std::string numbered(const char* prefix, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, number);
  return text;
}

}  // namespace

std::string databasePathUnder(const std::filesystem::path& commonFiles) {
  return (commonFiles / "Zarbo" / "vorn" / "qzvek.db").string();
}

Dataset makeProductDatabase(const std::filesystem::path& commonFiles, int productCount,
                            const std::string& installDir) {
  Dataset data;
  data.commonFiles = commonFiles;
  data.databasePath = databasePathUnder(commonFiles);
  std::filesystem::create_directories(std::filesystem::path(data.databasePath).parent_path());
  // An old file would still hold its tables and rows, and the new ones would be added to them.
  std::filesystem::remove(data.databasePath);

  for (int i = 0; i < productCount; ++i) {
    // Product 5, for example, is "PRD00005", version "2.0", 64-bit; product 6 is version "1.0",
    // 32-bit.
    data.products.push_back(Product{numbered("PRD", i), i % 5 == 0 ? "2.0" : "1.0", i % 2});
  }

  Writer writer(data.databasePath);
  // One transaction for everything spares a commit per row, which matters at these sizes.
  writer.exec("BEGIN");
  for (const auto& table : schema::kTables) writer.exec(table.createStatement);
  writer.insert("INSERT INTO vek_meta VALUES (?, ?)",
                {schema::kSchemaVersionKey, schema::kCurrentVersionText});
  writer.insert("INSERT INTO vek_meta VALUES (?, ?)",
                {schema::kCompatibilityVersionKey, schema::kCompatibilityVersionText});
  for (int i = 0; i < productCount; ++i) {
    writer.addProduct(data.products[i], i % 4, installDir, "BuildVersion",
                      data.products[i].version + "." + std::to_string(i));
  }
  std::size_t used = 0;
  // Visits 1, 4, 7 and so on. With 10 products, 1 is used by 0 and 2, 4 by 3, and 7 by 6 and 8.
  // Users are never used themselves, so there are no chains.
  for (int i = 1; i < productCount; i += 3) {
    writer.addReference(data.products[i], data.products[i - 1]);
    if (i % 6 == 1 && i + 1 < productCount) {
      writer.addReference(data.products[i], data.products[i + 1]);
    }
    // Counts used products, not references: product 1 has two users but counts once. For 10
    // products this leaves 10 - 3 = 7 at top level.
    ++used;
  }
  writer.exec("COMMIT");
  data.topLevelCount = data.products.size() - used;
  return data;
}

void addDependencyTree(const std::string& databasePath, int dependencyCount,
                       const std::string& installDir) {
  Writer writer(databasePath);
  writer.exec("BEGIN");
  std::vector<Product> nodes{Product{"TREE", "1.0", 1}};
  writer.addProduct(nodes[0], 1, installDir, "BuildVersion", "1.0.1");
  for (int j = 1; j <= dependencyCount; ++j) {
    nodes.push_back(Product{numbered("DEP", j), "1.0", 1});
    writer.addProduct(nodes[j], 1, installDir, "LatestInstalledVersion", "1.0");
    // Dependencies 1 to 3 hang below node 0, which is "TREE", 4 to 6 below node 1, 7 to 9 below
    // node 2. The parent's index is always smaller, so it is already in the list.
    writer.addReference(nodes[j], nodes[(j - 1) / 3]);
  }
  writer.exec("COMMIT");
}

void addOrphanCycle(const std::string& databasePath, const std::string& installDir) {
  Writer writer(databasePath);
  writer.exec("BEGIN");
  const Product first{"CYCLEA", "1.0", 1};
  const Product second{"CYCLEB", "1.0", 1};
  writer.addProduct(first, 1, installDir, "BuildVersion", "1.0.1");
  writer.addProduct(second, 1, installDir, "BuildVersion", "1.0.1");
  // With both references in place neither product is top-level, although nothing outside the pair
  // uses them.
  writer.addReference(first, second);
  writer.addReference(second, first);
  writer.exec("COMMIT");
}

// The order is that of schema::kTables; recordRemoval relies on the first entry being the
// products.
std::vector<int64_t> tableRowCounts(const std::string& databasePath) {
  Writer reader(databasePath);
  std::vector<int64_t> counts;
  for (const auto& table : schema::kTables) {
    counts.push_back(reader.singleInteger(std::string("SELECT count(*) FROM ") + table.name));
  }
  return counts;
}

}  // namespace vekdb_bench
