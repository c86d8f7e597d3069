# Unit tests that do not run in the Windows build: included by UnitTestsOnWindows.cmake, and read
# by check_unit_test_exclusions.cmake, which fails when a name here no longer names a test.
# Only set() calls belong in this file.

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
