# Fails when a name in the Windows unit-test exclusions no longer names a test: a program left
# out whose source is gone, or a filter whose program, suite or test no longer exists. Runs on
# Linux, without Wine.
#   cmake -DEXCLUSIONS=<UnitTestExclusions.cmake> -DUNIT_DIR=<tests/unit> -P check_unit_test_exclusions.cmake
cmake_minimum_required(VERSION 3.20)

include("${CMAKE_CURRENT_LIST_DIR}/../TestNames.cmake")
include("${EXCLUSIONS}")
set(findings "")

foreach(program IN LISTS VEKDB_UNIT_TESTS_NOT_ON_THIS_PLATFORM)
  if(NOT EXISTS "${UNIT_DIR}/${program}.cpp")
    string(APPEND findings "  left-out program ${program}: no ${program}.cpp\n")
  endif()
endforeach()

get_cmake_property(variables VARIABLES)
list(SORT variables)
foreach(variable IN LISTS variables)
  if(NOT variable MATCHES "^VEKDB_UNIT_TEST_FILTER_(.+)$")
    continue()
  endif()
  set(program "${CMAKE_MATCH_1}")
  if(NOT EXISTS "${UNIT_DIR}/${program}.cpp")
    string(APPEND findings "  filter of ${program}: no ${program}.cpp\n")
    continue()
  endif()
  tests_of("${UNIT_DIR}/${program}.cpp" tests)
  unmatched_patterns("${${variable}}" "${tests}" unmatched)
  foreach(line IN LISTS unmatched)
    string(APPEND findings "  filter of ${program}: ${line} of ${program}.cpp\n")
  endforeach()
endforeach()

if(findings)
  message(FATAL_ERROR "the Windows unit-test exclusions name tests that no longer exist:\n${findings}")
endif()
