/*
 * Opens one database file through the communicator and puts failures into words beside their
 * VEKDB_* codes. The opens by path first pass prepareOpen, which turns away a missing file, and
 * then opened, which words the result. openForReading can end up on a private upgraded copy, while
 * path() goes on naming the original file. Several per-product queries split on knownFamily(): a
 * known family goes to the communicator's own calls, any other is looked up by its stored texts.
 * An open has to succeed before the queries are of use.
 */
#include "Database.h"

#include "Progress.h"
#include "inspection/DatabaseCheck.h"
#include "inspection/DatabaseFiles.h"
#include "inspection/FailureCause.h"
#include "inspection/HeldDatabase.h"
#include "records/MetaInfoKeys.h"
#include "records/RecordFilter.h"
#include "util/FileUtils.h"

namespace vekdb_tool {

using VEKWrapper::ProductReference;

namespace {

bool fileExists(const std::string& path) { return VAVORadid::FileUtils::existsUtf8(path.c_str()); }

}  // namespace

Database::~Database() {
  // A destructor's body runs before the members are destroyed, so the reporter lets go of the
  // communicator while it still exists.
  if (reporter_ != nullptr) reporter_->forget(communicator_);
}

void Database::explainFailuresTo(Reporter& reporter) {
  // A second call moves the watch: the earlier reporter is detached first, because the destructor
  // only reaches the latest one.
  if (reporter_ != nullptr) reporter_->forget(communicator_);
  reporter_ = &reporter;
  reporter.watch(communicator_);
}

bool Database::prepareOpen(const std::string& path, std::string& message) {
  // A support engineer's copy is never created: a mistyped name must not leave an empty
  // database behind that later commands would read as "nothing installed".
  if (!fileExists(path)) {
    message = "no database file " + path;
    return false;
  }
  // Set before the connection is opened, so that a wait for a lock during the open itself is also
  // told, with the right path.
  waitLine_.setPath(path);
  communicator_.setBusyObserver(&waitLine_);
  return true;
}

int32_t Database::open(const std::string& path, bool writable, std::string& message) {
  if (!prepareOpen(path, message)) return VEKDB_NOT_FOUND;
  return opened(communicator_.initDatabaseAt(path, writable ? 1 : 0), writable, message);
}

int32_t Database::openHeld(const std::string& path, std::string& message) {
  if (!prepareOpen(path, message)) return VEKDB_NOT_FOUND;
  return opened(VEKWrapper::openHeldDatabase(communicator_, path), true, message);
}

int32_t Database::upgradeHeld(std::string& message) {
  // On success `message` is left as it was. On failure the engine's words are fetched at once, and
  // the general sentence stands in only when there are none.
  const int32_t result = VEKWrapper::upgradeHeldDatabase(communicator_);
  if (result == VEKDB_OK) return result;
  const std::string cause = VEKWrapper::failureCause(communicator_, result);
  message = cause.empty() ? "an upgrade step failed" : cause;
  return result;
}

void Database::release() { (void)VEKWrapper::releaseHeldDatabase(communicator_); }

int32_t Database::opened(int32_t result, bool writable, std::string& message) {
  const std::string& where = communicator_.dbPath();
  // prepareOpen saw the file a moment earlier, so it vanished in between. The successful open is
  // turned into VEKDB_NOT_FOUND, or the caller would go on with an empty database.
  if (result == VEKDB_OK && communicator_.createdFile()) {
    // A writable open made the file; the connection deletes it again at close.
    message = "no database file " + where;
    return VEKDB_NOT_FOUND;
  }
  switch (result) {
    case VEKDB_OK:
      break;
    case VEKDB_PERMISSION_DENIED:
      // The file is looked for again because a refusal may also mean that it has gone since
      // prepareOpen. In that case the code becomes VEKDB_NOT_FOUND and the engine's words are not
      // added.
      message = fileExists(where)
                    ? "cannot open " + where +
                          (writable ? " for writing"
                                    : " read-only: no permission, or it is of an older layout "
                                      "that cannot be brought up to date")
                    : "no database file " + where;
      if (!fileExists(where)) return VEKDB_NOT_FOUND;
      break;
    case VEKDB_IO_ERROR:
      message = where + " is not a database, or cannot be read";
      break;
    case VEKDB_CORRUPT:
      message = where + " is damaged";
      break;
    default:
      message = "cannot open " + where;
      break;
  }
  // The engine's own words for the statement that failed, where the code alone leaves the
  // cause to a guess; here, since a caller may report the message beside another database.
  const std::string cause = VEKWrapper::failureCause(communicator_, result);
  if (!cause.empty()) message += ": " + cause;
  return result;
}

int32_t Database::openUpToDateCopy(const std::string& path, TemporaryFolder& folder,
                                   std::string& message) {
  // The communicator keeps a connection that an open left, even a refused one, and opens no
  // other while it does.
  communicator_.close();
  // Cleared before any step that can fail, so that an early return does not leave path() and
  // olderLayout() speaking of an earlier copy.
  copyOf_.clear();
  olderLayout_.reset();
  std::string copyPath;
  if (!folder.create() || !folder.databaseFile(VEKWrapper::kDatabaseFileName, copyPath)) {
    message = "cannot make a temporary folder for a copy of " + path;
    return VEKDB_IO_ERROR;
  }
  if (!VEKWrapper::copyDatabaseFile(path, copyPath)) {
    message = "cannot read " + path + " to copy it";
    return VEKDB_PERMISSION_DENIED;
  }
  const int32_t result = open(copyPath, true, message);
  if (result != VEKDB_OK) {
    // open() words its message with the temporary path, so the original is put in front: "the copy
    // of A: B is damaged", where A is the file the user named.
    message = "the copy of " + path + ": " + message;
    return result;
  }
  // Recorded only once the copy is open. olderLayout_ stays empty when the copy needed no upgrade,
  // which is how openForReading tells an old layout from a plain lack of permission.
  copyOf_ = path;
  olderLayout_ = communicator_.upgradedFromVersion();
  return VEKDB_OK;
}

int32_t Database::openForReading(const std::string& path, std::string& message) {
  const int32_t result = open(path, false, message);
  if (result != VEKDB_PERMISSION_DENIED) return result;
  // Kept apart from `message`, so that when the copy does not help the caller gets the first
  // refusal's code together with its own words.
  std::string copyMessage;
  if (openUpToDateCopy(path, ownFolder_, copyMessage) == VEKDB_OK && olderLayout_) {
    return VEKDB_OK;
  }
  // A copy that needed no upgrade, or none at all: the refusal was not the layout's.
  communicator_.close();
  copyOf_.clear();
  olderLayout_.reset();
  return result;
}

int32_t Database::openPastDamage() { return VEKWrapper::openPastDamage(communicator_, path()); }

int32_t Database::productRow(const Product& product, ProductRow& row) {
  return VEKWrapper::productRow(communicator_, product, row);
}

int32_t Database::isInstalled(const Product& product, bool& installed) {
  ProductRow row;
  const int32_t result = productRow(product, row);
  // `installed` is false after a failed read as well, so the returned code must be checked first.
  // Only VEKDB_NOT_FOUND counts as an answer and becomes VEKDB_OK.
  installed = result == VEKDB_OK;
  return result == VEKDB_NOT_FOUND ? VEKDB_OK : result;
}

int32_t Database::metaValues(const Product& product,
                             std::vector<std::pair<std::string, std::string>>& out) {
  return VEKWrapper::metaValues(communicator_, product, out);
}

int32_t Database::installDir(const Product& product, std::string& path, bool& stored) {
  path.clear();
  if (!product.knownFamily()) {
    const int32_t result = VEKWrapper::installDirByTexts(communicator_, product, path);
    // Set before the disk is looked at: VEKDB_NOT_FOUND with `stored` true means a path is
    // recorded but nothing exists there, and with `stored` false that no path was read.
    stored = result == VEKDB_OK;
    if (!stored) return result;
    return fileExists(path) ? VEKDB_OK : VEKDB_NOT_FOUND;
  }
  return communicator_.getProductInstallDir(product.sapCode.c_str(), product.version.c_str(),
                                            product.family, path, &stored);
}

int32_t Database::packages(const Product& product, std::vector<Package>& out) {
  out.clear();
  if (!product.knownFamily()) return VEKWrapper::packagesByTexts(communicator_, product, out);
  VEKWrapper::ProductPackages* record = nullptr;
  const int32_t result = communicator_.getInstalledPackages(
      product.sapCode.c_str(), product.version.c_str(), product.family, &record);
  // `out` is already cleared, so a product without packages gives an empty list and no error.
  if (result == VEKDB_NOT_FOUND) return VEKDB_OK;
  if (result != VEKDB_OK) return result;
  for (int32_t i = 0; i < record->packageCount; ++i) {
    out.push_back({record->packages[i]->packageName, record->packages[i]->packageVersion});
  }
  return VEKDB_OK;
}

int32_t Database::referenceList(const Product& product, bool uses, std::vector<Reference>& out) {
  out.clear();
  if (!product.knownFamily()) {
    return VEKWrapper::referencesByTexts(communicator_, product, uses, out);
  }
  ProductReference** list = nullptr;
  int32_t* count = nullptr;
  const char* sap = product.sapCode.c_str();
  const char* version = product.version.c_str();
  // The direction is easily swapped: getDependentProducts gives the products this one uses,
  // getReferencingProducts those that use it.
  const int32_t result =
      uses ? communicator_.getDependentProducts(sap, version, product.family, &list, &count)
           : communicator_.getReferencingProducts(sap, version, product.family, &list, &count);
  if (result == VEKDB_NOT_FOUND) return VEKDB_OK;
  if (result != VEKDB_OK) return result;
  // `count` is a pointer that starts out null, so it is read only after the result has proved to
  // be VEKDB_OK.
  for (int32_t i = 0; i < *count; ++i) {
    out.push_back(
        {Product::withFamily(list[i]->sapCode, list[i]->productVersion, list[i]->processorFamily),
         list[i]->type});
  }
  return VEKDB_OK;
}

int32_t Database::uses(const Product& product, std::vector<Reference>& out) {
  return referenceList(product, true, out);
}

int32_t Database::usedBy(const Product& product, std::vector<Reference>& out) {
  return referenceList(product, false, out);
}

int32_t Database::topLevel(std::vector<ProductRow>& out) {
  out.clear();
  TopLevelProduct** list = nullptr;
  int32_t* count = nullptr;
  const int32_t result = communicator_.getAllTopLevelProducts(&list, &count);
  if (result == VEKDB_NOT_FOUND) return VEKDB_OK;
  if (result != VEKDB_OK) return result;
  for (int32_t i = 0; i < *count; ++i) {
    // The list carries the family as a number; withFamily builds the Product from it, so these
    // rows have the same form as those of the other queries.
    out.push_back(
        {Product::withFamily(list[i]->sapCode, list[i]->productVersion, list[i]->processorFamily),
         list[i]->status});
  }
  return VEKDB_OK;
}

int32_t Database::installedProducts(std::vector<ProductRow>& out) {
  return VEKWrapper::installedProducts(communicator_, out);
}

int32_t Database::valuesOfKey(const std::string& key, std::map<Product, std::string>& out) {
  return VEKWrapper::valuesOfKey(communicator_, key, out);
}

int32_t Database::loadGraph(ReferenceGraph& graph) {
  // A named object, so the line lasts until load() has returned; an unnamed temporary would end
  // before the reading began.
  const ProgressLine progress("reading the products and references of " + path());
  return graph.load(communicator_);
}

int32_t Database::copyTo(const std::string& destination) {
  // Copies what the connection has open: after openForReading fell back on an upgraded copy, the
  // destination gets that newer layout and not the file path() names.
  return VEKWrapper::copyDatabase(communicator_, destination);
}

}  // namespace vekdb_tool
