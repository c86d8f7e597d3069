# Unit tests in the Windows build, run under Wine. Included by tests/CMakeLists.txt once the
# test support library exists and before the unit-test programs are added.

# The programs left out and the negative filters, checked on Linux against the test sources
# (check_unit_test_exclusions.cmake), so that no name here outlives the test it leaves out.
include(${CMAKE_CURRENT_LIST_DIR}/UnitTestExclusions.cmake)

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
