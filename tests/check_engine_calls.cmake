# Fails when the core calls the engine beyond the calls it is meant to make, or makes one of the
# few extra calls without a comment on the line above saying why; when a folder other than
# src/storage includes the engine's header; and when a layer includes a header of a layer above
# it, so that the layers stay one-way: inspection -> records -> storage -> util -> platform.
#   cmake -DSOURCE_DIR=<src folder> -P check_engine_calls.cmake
cmake_minimum_required(VERSION 3.20)
set(plain_calls sqlite3_open_v2 sqlite3_busy_timeout sqlite3_exec sqlite3_free sqlite3_close)
# Each needed by one mend or one tool operation, and explained where it is made.
set(explained_calls sqlite3_get_autocommit sqlite3_backup_init sqlite3_backup_step
  sqlite3_backup_finish sqlite3_errcode)

# The folders a layer's headers may not be included from, by layer. The mapping of the engine's
# codes (api/ResultCodes.h) is the one header of api/ that records and inspection use.
set(above_platform "(util|storage|records|inspection|api)/")
set(above_util "(storage|records|inspection|api)/")
set(above_storage "(records|inspection|api)/")
set(above_records "inspection/")
set(above_inspection "api/")

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
if(NOT sources)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}")
endif()
set(findings "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
  file(STRINGS "${source}" lines)
  set(number 0)
  set(previous "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<sqlite3\\.h>" AND NOT name MATCHES "^storage/")
      string(APPEND findings "  ${name}:${number}: the engine's header outside storage/\n")
    endif()
    if(name MATCHES "^(platform|util|storage|records|inspection)/")
      set(above "${above_${CMAKE_MATCH_1}}")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"${above}" AND
         NOT (line MATCHES "\"api/ResultCodes\\.h\"" AND name MATCHES "^(records|inspection)/"))
        string(APPEND findings "  ${name}:${number}: includes a layer above its own: ${line}\n")
      endif()
    endif()
    string(REGEX MATCHALL "sqlite3_[a-z_0-9]+[ \t]*\\(" calls "${line}")
    foreach(call IN LISTS calls)
      string(REGEX REPLACE "[ \t]*\\($" "" call "${call}")
      if(call IN_LIST plain_calls)
        continue()
      elseif(NOT call IN_LIST explained_calls)
        string(APPEND findings "  ${name}:${number}: ${call} is not among the engine calls made\n")
      elseif(NOT previous MATCHES "^[ \t]*//")
        string(APPEND findings "  ${name}:${number}: ${call} without a reason on the line above\n")
      endif()
    endforeach()
    set(previous "${line}")
  endforeach()
endforeach()
if(findings)
  message(FATAL_ERROR "engine calls:\n${findings}")
endif()
