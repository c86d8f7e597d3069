# Fails when a name in the Windows unit-test exclusions no longer names a test: a program left
# out whose source is gone, or a filter whose program, suite or test no longer exists. Runs on
# Linux, without Wine.
#   cmake -DEXCLUSIONS=<UnitTestExclusions.cmake> -DUNIT_DIR=<tests/unit> -P check_unit_test_exclusions.cmake
cmake_minimum_required(VERSION 3.20)

include("${EXCLUSIONS}")
set(findings "")

foreach(program IN LISTS VEKDB_UNIT_TESTS_NOT_ON_THIS_PLATFORM)
  if(NOT EXISTS "${UNIT_DIR}/${program}.cpp")
    string(APPEND findings "  left-out program ${program}: no ${program}.cpp\n")
  endif()
endforeach()

# "Suite.Test" of every TEST, TEST_F and TEST_P in a source, its arguments split over lines or not.
function(tests_of source out)
  file(READ "${source}" text)
  string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*,[ \t\r\n]*[A-Za-z0-9_]+"
    declarations "${text}")
  set(names "")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^TEST(_F|_P)?\\([ \t\r\n]*([A-Za-z0-9_]+)[ \t\r\n]*,[ \t\r\n]*([A-Za-z0-9_]+)$"
      "\\2.\\3" name "${declaration}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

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
  # gtest's form: positive patterns, then '-' and negative ones, each list split by ':'.
  string(REPLACE "-" ":" filter "${${variable}}")
  string(REPLACE ":" ";" patterns "${filter}")
  foreach(pattern IN LISTS patterns)
    if(pattern STREQUAL "")
      continue()
    endif()
    # A parameterised test runs as Prefix/Suite.Test/N; the check knows it as Suite.Test.
    string(REGEX REPLACE "^[A-Za-z0-9_*?]+/" "" bare "${pattern}")
    string(REGEX REPLACE "/[A-Za-z0-9_*?]+$" "" bare "${bare}")
    if(NOT bare MATCHES "^[A-Za-z0-9_*?.]+$")
      string(APPEND findings "  filter of ${program}: '${pattern}' is not a test name pattern\n")
      continue()
    endif()
    string(REPLACE "." "\\." regex "${bare}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    set(matched FALSE)
    foreach(test IN LISTS tests)
      if(test MATCHES "^${regex}$")
        set(matched TRUE)
        break()
      endif()
    endforeach()
    if(NOT matched)
      string(APPEND findings "  filter of ${program}: '${pattern}' matches no test of ${program}.cpp\n")
    endif()
  endforeach()
endforeach()

if(findings)
  message(FATAL_ERROR "the Windows unit-test exclusions name tests that no longer exist:\n${findings}")
endif()
