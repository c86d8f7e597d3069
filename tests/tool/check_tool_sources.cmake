# Fails when a source of the tool reaches past the core: the engine's header or its calls, an
# operating-system header or call, a header of the storage layer, or the C-interface layer of
# src/api with its code mapping. What the tool needs of these comes through the named operations
# of src/inspection and src/records, and through src/util and src/platform.
#   cmake -DTOOL_DIR=<tools folder> -P check_tool_sources.cmake
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(forbidden
  "${include_pattern}sqlite3\\.h[>\"]"
  "${include_pattern}(sys/[^>\"]*|unistd|fcntl|dirent|dlfcn|pthread|pwd|spawn|poll|windows)\\.h[>\"]"
  "${include_pattern}(api/[^>\"]*)[>\"]"
  "${include_pattern}(storage/[^>\"]*)[>\"]"
  "sqlite3_[a-z_0-9]+[ \t]*\\("
  "SQLITE_[A-Z_]+"
  "mapEngineResult"
  "mkdtemp|mkstemp|::stat[ \t]*\\("
)

file(GLOB_RECURSE sources "${TOOL_DIR}/*.cpp" "${TOOL_DIR}/*.h")
if(NOT sources)
  message(FATAL_ERROR "no sources under ${TOOL_DIR}")
endif()
set(findings "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern IN LISTS forbidden)
      if(line MATCHES "${pattern}")
        file(RELATIVE_PATH name "${TOOL_DIR}" "${source}")
        string(APPEND findings "  ${name}:${number}: ${line}\n")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(findings)
  message(FATAL_ERROR "the tool goes past the core:\n${findings}")
endif()
