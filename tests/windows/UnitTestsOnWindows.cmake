# Unit tests in the Windows build, run under Wine. Included by tests/CMakeLists.txt once the
# test support library exists and before the unit-test programs are added.

# Programs that test the POSIX stand-ins themselves; the Windows layer has its own tests
# (platform_test.cpp beside this file).
set(VEKDB_UNIT_TESTS_NOT_ON_THIS_PLATFORM platform_test platform_temporary_test
  platform_interrupt_test)

# Tests that rely on the POSIX stand-ins inside programs that otherwise run: a negative gtest
# filter each. The Windows behaviour of the same calls is tested in platform_test.cpp here.
#   column_map_statements_test: runs the sqlite3 shell through /bin/sh.
#   file_utils_test: points the folder lookup elsewhere through the environment, which only the
#   stand-in reads; expects '/' as separator, joins past MAX_PATH (PathAppendW refuses that)
#   and expects EISDIR where DeleteFileW gives ERROR_ACCESS_DENIED.
#   communicator_setup_test: expects '/' between the path components.
#   created_file_test: expects a file to be deleted while another process holds it open, which
#   Windows refuses (the file is kept and the failure logged).
set(VEKDB_UNIT_TEST_FILTER_column_map_statements_test "-ColumnMapOutsideWriterTest.*")
set(VEKDB_UNIT_TEST_FILTER_communicator_setup_test
  "-CommunicatorSetupTest.DbPathHasOneSeparatorBetweenComponents")
set(VEKDB_UNIT_TEST_FILTER_created_file_test
  "-CreatedFileTest.FileWhoseCreationWasRolledBackIsDeleted")
set(VEKDB_UNIT_TEST_FILTER_file_utils_test
  "-FileUtilsTest.*:FileUtilsPathTest.*:FileUtilsDeleteTest.ADirectoryStaysAndTheFailureIsReportedWithPathAndCode")

# setenv and unsetenv for the tests that set the environment; the folder variable goes to the
# platform seam.
target_compile_options(vekdb_test_support INTERFACE
  "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/PosixEnvironment.h")

# LockHolder holds its lock from a helper process beside the test programs, as on POSIX from a
# forked one.
add_executable(vekdb_lock_holder ${CMAKE_CURRENT_LIST_DIR}/lock_holder_main.cpp)
target_link_libraries(vekdb_lock_holder PRIVATE SQLite::SQLite3 shell32)
set_target_properties(vekdb_lock_holder PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_sources(vekdb_test_support PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LockHolder.cpp)
add_dependencies(vekdb_test_support vekdb_lock_holder)
