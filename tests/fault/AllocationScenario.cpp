/*
 * Prepares the databases the sweep starts from and plays one scenario against a copy in a slot,
 * writing results into a plain report. makeSweepPlaces has to run first, since runScenario copies
 * the templates it writes. runScenario does its file work before arming the shim, then hands the
 * steps one by one to runStep, which passes the open session from step to step. The parent side
 * shares callName, expectedAnswer and removesInWritableSession, which are derived from the
 * scenario alone or from the places. A crash handler saves the failure's stack when the normal
 * path to the end of runScenario is cut short.
 */
#include "fault/AllocationScenario.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommonFilesVariable = "CommonProgramFiles(x86)";

void writeInstalledFixture(const std::string& path, const std::string& installDir) {
  createCurrentDatabase(path);
  addProduct(path, "APP", "1.0", "64Bit");
  addMeta(path, "APP", "1.0", "64Bit", "Name", "Application");
  addMeta(path, "APP", "1.0", "64Bit", "InstallDir", installDir);
  addMeta(path, "APP", "1.0", "64Bit", "InstallLang", "en");
  for (const char* package : {"core", "help"}) {
    addPackage(path, "APP", "1.0", "64Bit", package, "1.0");
    addPackageMeta(path, "APP", "1.0", "64Bit", package, "1.0", "Size", "10");
    addPackageReference(path, package, "1.0", "APP", "1.0", "64Bit");
  }
  addProduct(path, "LIB", "3.1", "64Bit");
  addMeta(path, "LIB", "3.1", "64Bit", "Name", "Library only APP uses");
  addPackage(path, "LIB", "3.1", "64Bit", "core", "3.1");
  addReference(path, "LIB", "3.1", "64Bit", "APP", "1.0", "64Bit");
  addProduct(path, "SHARED", "5.0", "64Bit");
  addMeta(path, "SHARED", "5.0", "64Bit", "Name", "Runtime both use");
  addPackage(path, "SHARED", "5.0", "64Bit", "core", "5.0");
  addReference(path, "SHARED", "5.0", "64Bit", "APP", "1.0", "64Bit");
  // This second reference gives SHARED a user besides APP, whereas LIB above has APP alone.
  addReference(path, "SHARED", "5.0", "64Bit", "OTHER", "2.0", "64Bit");
  addProduct(path, "OTHER", "2.0", "64Bit");
  addMeta(path, "OTHER", "2.0", "64Bit", "Name", "Other application");
  addPackage(path, "OTHER", "2.0", "64Bit", "core", "2.0");
}

// Appends without allocating: the child records its answers while allocations fail.
void append(char* out, const char* text) {
  // The buffer must already hold a terminated string, which the memset in runScenario provides.
  // Text that does not fit is cut without notice: of the 200 bytes, at most 199 are characters and
  // the last is the terminator.
  std::size_t used = std::strlen(out);
  for (; *text != '\0' && used + 1 < kAnswerBytes; ++text) out[used++] = *text;
  out[used] = '\0';
}

void appendListing(char* out, TopLevelProduct* const* products, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) append(out, "; ");
    const TopLevelProduct& product = *products[i];
    append(out, product.sapCode);
    append(out, " ");
    append(out, product.productVersion);
    // The mask keeps the family to one digit, so no number formatting is needed; a value of 10
    // would show as 2.
    const char family[] = {' ', static_cast<char>('0' + (product.processorFamily & 7)), ' ', '\0'};
    append(out, family);
    append(out, product.status);
  }
}

void runStep(Call call, const char*& session, StepRecord& record) {
  const bool opens = call == Call::kOpenWritable || call == Call::kOpenReadOnly;
  // The skipped step keeps ran false and its result at zero, so a reader must look at ran before
  // trusting result.
  if (!opens && session == nullptr) return;  // the open before it failed
  record.ran = true;
  switch (call) {
    case Call::kOpenWritable:
    case Call::kOpenReadOnly: {
      // The output starts at a marker whose address is compared afterwards, so a handle that was
      // written is told from one left alone, whatever it points to.
      const char* handle = kUntouched;
      record.result = vekDbCreateSession(&handle, call == Call::kOpenWritable ? 1 : 0);
      append(record.answer, handle == kUntouched ? kUntouched : kSessionAnswer);
      // Both conditions are needed: a handle delivered along with an error is recorded in the
      // answer but never used by later steps.
      if (record.result == VEKDB_OK && handle != kUntouched) session = handle;
      break;
    }
    case Call::kMetaInfo:
    case Call::kInstallDir: {
      const char* value = kUntouched;
      record.result = call == Call::kMetaInfo
                          ? vekDbGetProductMetaInfo(session, kRemovedProduct, kRemovedVersion,
                                                    Family64Bit, MetaInfoKeyName, &value)
                          : vekDbGetProductInstallDir(session, kRemovedProduct, kRemovedVersion,
                                                      Family64Bit, &value);
      // No comparison is needed here, as the marker is itself the text to record when the call
      // leaves the output alone.
      append(record.answer, value);
      break;
    }
    case Call::kListing: {
      // These two serve as marker addresses. The call sets two outputs, and the products may be
      // read only if both moved; if just one did, the count or the array would not belong to the
      // call.
      static TopLevelProduct* untouchedProducts[1];
      static int32_t untouchedCount;
      TopLevelProduct** products = untouchedProducts;
      int32_t* count = &untouchedCount;
      record.result = vekDbGetAllTopLevelProducts(session, &products, &count);
      const bool productsTouched = products != untouchedProducts;
      const bool countTouched = count != &untouchedCount;
      if (productsTouched && countTouched) {
        appendListing(record.answer, products, *count);
      } else {
        append(record.answer, productsTouched || countTouched ? "<half set>" : kUntouched);
      }
      break;
    }
    case Call::kRemoval:
      record.result =
          vekDbDeleteTopLevelProduct(session, kRemovedProduct, kRemovedVersion, Family64Bit);
      break;
    case Call::kClose:
      record.result = vekDbCloseSession(session);
      // Cleared whatever the close returned, so later steps are skipped and runScenario does not
      // close the same session twice.
      session = nullptr;
      break;
  }
}

void copyFailureFrames(ChildReport& report) {
  int frames = 0;
  void* const* captured = allocation::failureFrames(frames);
  // The shim can offer up to 62 frames, its 64 less its own two, while the report has room for 48;
  // the outermost ones are dropped.
  report.frameCount = frames < kMaxFrames ? frames : kMaxFrames;
  for (int i = 0; i < report.frameCount; ++i) report.frames[i] = captured[i];
}

// A child that crashes still tells where the allocation failed.
ChildReport* crashingReport = nullptr;

void reportCrash(int signal) {
  // A signal handler gets no argument of ours, hence the file-level pointer. The copy only moves
  // pointers between fixed arrays and so does not allocate.
  if (crashingReport != nullptr) copyFailureFrames(*crashingReport);
  raise(signal);  // the default action again, as the handler was reset
}

void reportCrashes(ChildReport& report) {
  crashingReport = &report;
  struct sigaction action {};
  action.sa_handler = reportCrash;
  // SA_RESETHAND restores the default action on entry and SA_NODEFER leaves the signal unblocked,
  // so the raise in the handler ends the process at once and the parent sees the original signal
  // in the wait status.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGALRM}) {
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

const char* callName(Call call) {
  switch (call) {
    case Call::kOpenWritable:
      return "vekDbCreateSession(writable)";
    case Call::kOpenReadOnly:
      return "vekDbCreateSession(read-only)";
    case Call::kMetaInfo:
      return "vekDbGetProductMetaInfo(Name)";
    case Call::kInstallDir:
      return "vekDbGetProductInstallDir";
    case Call::kListing:
      return "vekDbGetAllTopLevelProducts";
    case Call::kRemoval:
      return "vekDbDeleteTopLevelProduct";
    case Call::kClose:
      return "vekDbCloseSession";
  }
  return "?";
}

// The latest open before a removal decides: writable open, close, read-only open, removal gives
// false. A close does not reset the flag.
bool removesInWritableSession(const Scenario& scenario) {
  bool writable = false;
  for (const Step& step : scenario.steps) {
    if (step.call == Call::kOpenWritable || step.call == Call::kOpenReadOnly) {
      writable = step.call == Call::kOpenWritable;
    }
    if (step.call == Call::kRemoval && writable) return true;
  }
  return false;
}

std::string SweepPlaces::templatePath(Fixture fixture) const {
  switch (fixture) {
    case Fixture::kNoFile:
      return "";
    case Fixture::kSchemaOnly:
      return schemaOnlyTemplate.string();
    case Fixture::kInstalled:
      return installedTemplate.string();
  }
  return "";
}

SweepPlaces makeSweepPlaces(const fs::path& base, int slots) {
  SweepPlaces places;
  places.installDir = base / "install" / "APP";
  fs::create_directories(places.installDir);
  fs::create_directories(base / "fixtures");
  places.installedTemplate = base / "fixtures" / "installed.db";
  places.schemaOnlyTemplate = base / "fixtures" / "schema_only.db";
  writeInstalledFixture(places.installedTemplate.string(), places.installDir.string());
  createCurrentDatabase(places.schemaOnlyTemplate.string());
  for (int slot = 0; slot < slots; ++slot) {
    char name[16];
    // Two digits keep the paths equally long for slots 0 to 99; slot 100 would be one character
    // longer and could change what a child allocates.
    std::snprintf(name, sizeof name, "slot%02d", slot);
    places.slotRoots.push_back(base / name);
  }
  return places;
}

std::string expectedAnswer(const Step& step, const SweepPlaces& places) {
  if (step.answer != nullptr) {
    // Converting one side to std::string makes this a comparison of characters, not of addresses.
    return step.answer == std::string(kInstallDirAnswer) ? places.installDir.string()
                                                         : std::string(step.answer);
  }
  switch (step.call) {
    case Call::kOpenWritable:
    case Call::kOpenReadOnly:
      return step.result == VEKDB_OK ? kSessionAnswer : kUntouched;
    default:
      // Removal and close record no text in runStep, so their answer stays empty.
      return "";
  }
}

void useSlot(const SweepPlaces& places, int slot) {
  setenv(kCommonFilesVariable, places.commonFiles(slot).c_str(), 1);
}

void runScenario(const Scenario& scenario, const SweepPlaces& places, int slot,
                 allocation::FailureMode mode, long n, ChildReport& report) {
  std::error_code error;
  // Clears what an earlier run left in the slot; copy_file below throws if its target already
  // exists.
  fs::remove_all(places.slotRoots[slot], error);
  fs::create_directories(places.commonFiles(slot));
  fs::create_directories(places.workingDir(slot));
  if (scenario.fixture != Fixture::kNoFile) {
    fs::create_directories(fs::path(places.databasePath(slot)).parent_path());
    fs::copy_file(places.templatePath(scenario.fixture), places.databasePath(slot));
  }
  useSlot(places, slot);
  // Anything made by a relative path lands here, where the parent looks for it.
  fs::current_path(places.workingDir(slot));
  // Zeroing ends every answer buffer for append and leaves finished false until the last line,
  // which is how an interrupted run shows.
  std::memset(&report, 0, sizeof report);

  const char* session = nullptr;
  // Counting starts here, so n=1 fails the first allocation made by the steps. Anything allocating
  // between this and disarm shifts the numbers.
  allocation::arm(mode, n);
  for (std::size_t i = 0; i < scenario.steps.size() && i < kMaxSteps; ++i) {
    runStep(scenario.steps[i].call, session, report.steps[i]);
  }
  // Disarming clears just the armed flag, so the failure state and its frames can still be read
  // below. If n exceeds this count, nothing failed and faultHit is false.
  report.allocations = allocation::disarm();
  report.faultHit = allocation::failed();
  copyFailureFrames(report);

  // A session that should not have opened is closed unobserved.
  if (session != nullptr) (void)vekDbCloseSession(session);
  report.finished = true;
}

void runScenarioChild(const Scenario& scenario, const SweepPlaces& places, int slot,
                      allocation::FailureMode mode, long n, ChildReport& report) {
  alarm(60);  // a run that hangs ends as SIGALRM
  reportCrashes(report);
  runScenario(scenario, places, slot, mode, n, report);
  // Leaves without running exit handlers or flushing stdio buffers copied from the parent by the
  // fork.
  _exit(0);
}

}  // namespace vekdb_test
