// show, meta and install-dir: what the library answers about one product.
#include <cerrno>
#include <cstdlib>

#include "Commands.h"
#include "ProductArguments.h"
#include "inspection/ReadSnapshot.h"
#include "records/MetaInfoKeys.h"

namespace vekdb_tool {

namespace {

// A KEY argument made only of digits is an index; every other text is the key itself.
bool metaKeyArgument(const std::string& argument, std::string& key) {
  // The empty text counts as a key, since it has no digits to convert. So does "-1" because of its
  // sign, whereas "07" is index 7.
  if (argument.empty() || argument.find_first_not_of("0123456789") != std::string::npos) {
    key = argument;
    return true;
  }
  // strtol reports overflow only through errno and does not clear it on success, so an old value
  // would make a good index look bad. Digits alone cannot give a negative number, which is why
  // only the upper bound is tested.
  errno = 0;
  const long index = std::strtol(argument.c_str(), nullptr, 10);
  if (errno != 0 || index >= static_cast<long>(VEKWrapper::kMetaInfoKeyCount)) return false;
  key = VEKWrapper::metaInfoKeyText(static_cast<int32_t>(index));
  return true;
}

// `installed` is filled in step with `references`, one flag per entry, so callers can index both
// alike. `result` goes in as well as out: after a failure, earlier or in this loop, no more
// lookups are made and the remaining flags are false. The list is therefore usable only if
// `result` is still VEKDB_OK afterwards.
Json referencesJson(Database& database, const std::vector<Reference>& references,
                    std::vector<bool>& installed, int32_t& result) {
  Json list = Json::array();
  installed.clear();
  for (const Reference& reference : references) {
    bool isInstalled = false;
    if (result == VEKDB_OK) result = database.isInstalled(reference.product, isInstalled);
    installed.push_back(isInstalled);
    list.push_back(referenceJson(reference.product, reference.type, isInstalled));
  }
  return list;
}

}  // namespace

// Expects a product with all its parts already known and makes no suggestions. `status` is written
// only when false is returned, after the message has been reported.
bool requireInstalled(Context& context, Database& database, const Product& product, int& status) {
  bool installed = false;
  const int32_t result = database.isInstalled(product, installed);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read " + productText(product));
    return false;
  }
  if (!installed) {
    status = context.reporter.fail(VEKDB_NOT_FOUND, "no product " + productText(product));
    return false;
  }
  return true;
}

int runShow(Context& context) {
  ProductPattern pattern;
  Product product;
  Database database;
  int status = kExitOk;
  // The words are checked before the file is opened, and the || stops at the first failure, so
  // `status` comes from the step that failed.
  if (!productPattern(context, 0, context.options.arguments.size(), pattern, status,
                      Families::kAnyStoredText) ||
      !openDatabase(context, database, false, status)) {
    return status;
  }
  // The row, the meta-information, the packages and both kinds of reference from one state of
  // the file, whatever another program commits meanwhile.
  const VEKWrapper::ReadSnapshot snapshot(database.communicator());
  if (snapshot.result() != VEKDB_OK) {
    return context.reporter.fail(snapshot.result(), "cannot read " + database.path());
  }
  // Resolved inside the snapshot, so that the product found here is still the one the reads below
  // see.
  if (!resolveProduct(context, database, pattern, product, status, Families::kAnyStoredText)) {
    return status;
  }
  ProductRow row;
  int32_t result = database.productRow(product, row);
  // Handled apart from other failures so that an absent row reads as "no product" and not as a
  // read error.
  if (result == VEKDB_NOT_FOUND) {
    return context.reporter.fail(result, "no product " + productText(product));
  }
  std::vector<std::pair<std::string, std::string>> meta;
  std::vector<Package> packages;
  std::vector<Reference> uses;
  std::vector<Reference> usedBy;
  std::string installDir;
  bool dirRecorded = false;
  int32_t dirResult = VEKDB_OK;
  if (result == VEKDB_OK) result = database.metaValues(product, meta);
  if (result == VEKDB_OK) {
    dirResult = database.installDir(product, installDir, dirRecorded);
    // VEKDB_NOT_FOUND is an answer here, not a failure: the directory is either not recorded or
    // recorded but absent from disk. `dirResult` keeps it, and together with `dirRecorded` it
    // gives the three texts of the "Install dir" row below.
    if (dirResult != VEKDB_OK && dirResult != VEKDB_NOT_FOUND) result = dirResult;
  }
  if (result == VEKDB_OK) result = database.packages(product, packages);
  if (result == VEKDB_OK) result = database.uses(product, uses);
  if (result == VEKDB_OK) result = database.usedBy(product, usedBy);
  std::vector<bool> usesInstalled;
  std::vector<bool> usersInstalled;
  // The lists are built for the table output too, because the same calls fill the installed flags
  // that the tables need. Both pass `result` on, so a failure in the first stops the lookups of
  // the second.
  const Json usesList = referencesJson(database, uses, usesInstalled, result);
  const Json usersList = referencesJson(database, usedBy, usersInstalled, result);
  // The last check comes before anything is printed, so a failed read does not leave half a
  // document on the output.
  if (result != VEKDB_OK) {
    return context.reporter.fail(result, "cannot read " + productText(product));
  }

  if (context.reporter.json()) {
    Json document = {{"product", productJson(product)}, {"status", statusJson(row.status)}};
    Json metaObject = Json::object();
    for (const auto& [key, value] : meta) metaObject[key] = value;
    document["meta"] = metaObject;
    document["installDir"] = installDirJson(dirRecorded, installDir, dirResult == VEKDB_OK);
    Json packageList = Json::array();
    for (const Package& package : packages) {
      packageList.push_back({{"packageName", package.name}, {"packageVersion", package.version}});
    }
    document["packages"] = packageList;
    document["uses"] = usesList;
    document["usedBy"] = usersList;
    context.reporter.printJson(document);
    return kExitOk;
  }

  std::string out = displayText(productText(product)) + "\n";
  Table facts({"FIELD", "VALUE"});
  facts.addRow({"Status", row.status});
  facts.addRow({"Install dir", !dirRecorded            ? "(not recorded)"
                               : dirResult == VEKDB_OK ? installDir
                                                       : installDir + "  (does not exist)"});
  out += facts.render("  ");
  out += "\nMeta-information:\n";
  Table metaTable({"KEY", "VALUE"});
  for (const auto& [key, value] : meta) metaTable.addRow({key, value});
  out += meta.empty() ? "  (none)\n" : metaTable.render("  ");
  out += "\nPackages:\n";
  Table packageTable({"NAME", "VERSION"});
  for (const Package& package : packages) packageTable.addRow({package.name, package.version});
  out += packages.empty() ? "  (none)\n" : packageTable.render("  ");
  auto referenceTable = [](const std::vector<Reference>& references,
                           const std::vector<bool>& installed) {
    Table table({"CODE", "VERSION", "FAMILY", "TYPE", "INSTALLED"});
    // Indexes both vectors together, relying on referencesJson having pushed one flag for each
    // reference.
    for (std::size_t i = 0; i < references.size(); ++i) {
      const Product& used = references[i].product;
      // An empty family text would leave a blank cell, so the table shows "?" for it.
      table.addRow({used.sapCode, used.version, used.familyText.empty() ? "?" : used.familyText,
                    references[i].type, installed[i] ? "yes" : "no"});
    }
    return references.empty() ? std::string("  (none)\n") : table.render("  ");
  };
  out += "\nUses:\n" + referenceTable(uses, usesInstalled);
  out += "\nUsed by:\n" + referenceTable(usedBy, usersInstalled);
  context.reporter.print(out);
  return kExitOk;
}

int runMeta(Context& context) {
  ProductPattern pattern;
  Product product;
  Database database;
  int status = kExitOk;
  const std::vector<std::string>& arguments = context.options.arguments;
  // The last word is the key and the ones before it name the product: "APP 1.0 KEY" gives a count
  // of 2, a code and a version. With fewer than two arguments the count would be too small for
  // productPattern.
  if (!productPattern(context, 0, arguments.size() - 1, pattern, status)) return status;
  std::string key;
  if (!metaKeyArgument(arguments.back(), key)) {
    // Reported before the database is opened. The range is written out in the text, so it has to
    // be changed along with kMetaInfoKeyCount.
    return context.reporter.usage("no meta-information key has the index " + arguments.back() +
                                  " (0 to 9)");
  }
  if (!openDatabase(context, database, false, status) ||
      !resolveProduct(context, database, pattern, product, status)) {
    return status;
  }
  std::string value;
  // The library is asked with the family as an enum value. That works because both calls above use
  // the default Families::kKnown, so a product whose stored text names no family has been refused
  // already.
  const int32_t result = database.communicator().getProductMetaInfo(
      product.sapCode.c_str(), product.version.c_str(), product.family, key.c_str(), value);
  if (result == VEKDB_NOT_FOUND) {
    // VEKDB_NOT_FOUND alone does not say whether the product or the value is missing, and no
    // snapshot is held, so another program may have removed the product since it was resolved. If
    // this second lookup fails, the message falls back to the missing value.
    bool installed = false;
    if (database.isInstalled(product, installed) == VEKDB_OK && !installed) {
      return context.reporter.fail(result, "no product " + productText(product));
    }
    return context.reporter.fail(result, "no value for " + key + " of " + productText(product));
  }
  if (result != VEKDB_OK) {
    return context.reporter.fail(result, "cannot read " + key + " of " + productText(product));
  }
  if (context.reporter.json()) {
    context.reporter.printJson(
        Json{{"product", productJson(product)}, {"key", key}, {"value", value}});
  } else {
    context.reporter.print(displayText(value) + "\n");
  }
  return kExitOk;
}

int runInstallDir(Context& context) {
  ProductPattern pattern;
  Product product;
  Database database;
  int status = kExitOk;
  if (!productPattern(context, 0, context.options.arguments.size(), pattern, status) ||
      !openDatabase(context, database, false, status) ||
      !resolveProduct(context, database, pattern, product, status)) {
    return status;
  }
  std::string path;
  bool recorded = false;
  const int32_t result = database.installDir(product, path, recorded);
  // VEKDB_NOT_FOUND passes, as it also stands for a recorded directory that does not exist;
  // `recorded` separates the cases.
  if (result != VEKDB_OK && result != VEKDB_NOT_FOUND) {
    return context.reporter.fail(result,
                                 "cannot read the install directory of " + productText(product));
  }
  // A recorded path is printed even when the directory is gone, and only then is the failure
  // reported. A script thus gets the path on the output and learns from the exit status whether it
  // exists.
  if (recorded) {
    if (context.reporter.json()) {
      context.reporter.printJson(
          Json{{"product", productJson(product)},
               {"installDir", installDirJson(true, path, result == VEKDB_OK)}});
    } else {
      context.reporter.print(displayText(path) + "\n");
    }
    if (result == VEKDB_OK) return kExitOk;
    return context.reporter.fail(
        result, "the install directory " + path + " of " + productText(product) + " does not exist",
        false);
  }
  bool installed = false;
  // Reached when nothing is recorded. The product is looked up again to tell one that has
  // disappeared since it was resolved from one that has no directory.
  if (database.isInstalled(product, installed) == VEKDB_OK && !installed) {
    return context.reporter.fail(result, "no product " + productText(product));
  }
  return context.reporter.fail(result, "no install directory recorded for " + productText(product));
}

}  // namespace vekdb_tool
