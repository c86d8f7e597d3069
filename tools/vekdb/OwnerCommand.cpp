// owner: the installed products whose install directory holds a path, as a package tool says
// which package a file belongs to.
#include <algorithm>
#include <map>

#include "Commands.h"
#include "InstallPaths.h"
#include "ProductArguments.h"
#include "inspection/ReadSnapshot.h"
#include "records/MetaInfoKeys.h"
#include "util/FileUtils.h"

namespace vekdb_tool {

namespace {

// One match, filled while the rows are walked: `installDir` keeps the directory text as stored,
// not its compared form, and `exists` holds the answer at that moment, so both output forms below
// show the same thing.
struct Owner {
  Product product;
  std::string installDir;
  bool exists = false;
};

}  // namespace

int runOwner(Context& context) {
  const std::string& path = context.options.arguments[0];
  // The argument is brought into its comparable form once, before the database is opened, so a
  // path that cannot be made absolute ends as a usage error without touching the file.
  const std::optional<ComparedPath> asked = comparedArgumentPath(path);
  if (!asked) {
    return context.reporter.usage("cannot tell the absolute path of '" + path + "'");
  }
  Database database;
  int status = kExitOk;
  if (!openDatabase(context, database, false, status)) return status;
  std::vector<ProductRow> installed;
  std::map<Product, std::string> installDirs;
  // The products and their directories from one state of the file.
  const VEKWrapper::ReadSnapshot snapshot(database.communicator());
  // The first failure stays in `result` and the later reads are skipped, so one check after them
  // covers the snapshot, the products and the directories.
  int32_t result = snapshot.result();
  if (result == VEKDB_OK) result = database.installedProducts(installed);
  if (result == VEKDB_OK) {
    result = database.valuesOfKey(VEKWrapper::kInstallDirKey, installDirs);
  }
  if (result != VEKDB_OK) {
    return context.reporter.fail(result, "cannot read the products' install directories");
  }
  sortProducts(installed);

  std::vector<Owner> owners;
  for (const ProductRow& row : installed) {
    // A product without a recorded directory cannot hold the path and is passed over silently; it
    // is not an error.
    const auto dir = installDirs.find(row.product);
    if (dir == installDirs.end()) continue;
    // A relative or empty directory is no place on disk, and holds nothing.
    const std::optional<ComparedPath> folder = comparedPath(dir->second);
    // The loop goes on after a match: with nested or shared install directories, one path can have
    // several owners, listed in the sorted order of the products.
    if (folder && holds(*folder, *asked)) {
      owners.push_back(
          {row.product, dir->second, VAVORadid::FileUtils::existsUtf8(dir->second.c_str())});
    }
  }
  // Tested before the output form is chosen, so with --json too a path without an owner is a
  // failure with VEKDB_NOT_FOUND and not an empty "owners" list.
  if (owners.empty()) {
    return context.reporter.fail(VEKDB_NOT_FOUND,
                                 "no installed product's install directory holds " + path);
  }

  if (context.reporter.json()) {
    Json products = Json::array();
    for (const Owner& owner : owners) {
      Json entry = productJson(owner.product);
      entry["installDir"] = installDirJson(true, owner.installDir, owner.exists);
      products.push_back(std::move(entry));
    }
    context.reporter.printJson(Json{{"path", path}, {"owners", std::move(products)}});
    return kExitOk;
  }
  Table table({"CODE", "VERSION", "FAMILY", "INSTALL-DIR", "EXISTS"});
  for (const Owner& owner : owners) {
    table.addRow({owner.product.sapCode, owner.product.version, owner.product.familyText,
                  owner.installDir, owner.exists ? "yes" : "no"});
  }
  context.reporter.print(table.render());
  return kExitOk;
}

}  // namespace vekdb_tool
