# What the checks of the Windows exclusions share: the tests a source declares, and whether a
# gtest filter pattern names one of them. Included by the check scripts, in script mode.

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

# The patterns of a gtest filter (positive ones, then '-' and negative ones, each list split by
# ':') that match none of `tests`, or are no test name pattern at all, as lines of `out`.
function(unmatched_patterns filter tests out)
  string(REPLACE "-" ":" filter "${filter}")
  string(REPLACE ":" ";" patterns "${filter}")
  set(lines "")
  foreach(pattern IN LISTS patterns)
    if(pattern STREQUAL "")
      continue()
    endif()
    # A parameterised test runs as Prefix/Suite.Test/N; the sources know it as Suite.Test.
    string(REGEX REPLACE "^[A-Za-z0-9_*?]+/" "" bare "${pattern}")
    string(REGEX REPLACE "/[A-Za-z0-9_*?]+$" "" bare "${bare}")
    if(NOT bare MATCHES "^[A-Za-z0-9_*?.]+$")
      list(APPEND lines "'${pattern}' is not a test name pattern")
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
      list(APPEND lines "'${pattern}' matches no test")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
