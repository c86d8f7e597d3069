# Fails when ToolTestsOnWindows.cmake names what no longer exists: a left-out test file, or a
# filter pattern that matches no test of the tool's test files. Runs on Linux, without Wine.
#   cmake -DTOOL_TEST_DIR=<tests/tool> -P check_tool_test_exclusions.cmake
cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/../TestNames.cmake")
include("${TOOL_TEST_DIR}/ToolTestsOnWindows.cmake")
set(findings "")

foreach(name IN LISTS VEKDB_TOOL_TESTS_NOT_ON_WINDOWS)
  if(NOT EXISTS "${TOOL_TEST_DIR}/${name}.cpp")
    string(APPEND findings "  left-out file ${name}.cpp does not exist\n")
  endif()
endforeach()

file(GLOB sources "${TOOL_TEST_DIR}/*_test.cpp")
set(tests "")
foreach(source IN LISTS sources)
  tests_of("${source}" declared)
  list(APPEND tests ${declared})
endforeach()
unmatched_patterns("${VEKDB_TOOL_TEST_FILTER_ON_WINDOWS}" "${tests}" unmatched)
unmatched_patterns("${VEKDB_TOOL_CONSOLE_TEST}" "${tests}" unmatched_console)
foreach(line IN LISTS unmatched unmatched_console)
  string(APPEND findings "  ${line} of the tool's tests\n")
endforeach()

if(findings)
  message(FATAL_ERROR "the Windows tool-test exclusions name tests that no longer exist:\n${findings}")
endif()
