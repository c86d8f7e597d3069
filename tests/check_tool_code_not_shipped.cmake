# Fails when the shared library (libvekdb.so, vekdb.dll) defines a function that the tool-only
# targets define: what only the tool uses is linked into the static core and the tool, never into
# the library that callers load. Every symbol the linker kept is listed, hidden ones too, so that
# code which is there but not exported is found as well.
#   cmake -DNM=<nm> -DLIBRARY=<shared library> -DTOOL_OBJECTS=<objects joined by |>
#         -DLIBRARY_OBJECTS=<the library's own objects joined by |>
#         -P check_tool_code_not_shipped.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" objects "${TOOL_OBJECTS}")
string(REPLACE "|" ";" library_objects "${LIBRARY_OBJECTS}")
if(NOT objects OR NOT library_objects)
  message(FATAL_ERROR "no tool-only objects or no library objects given")
endif()

# The names of the symbols of the given types that a file defines, one per list entry.
function(defined_symbols file types result)
  execute_process(COMMAND "${NM}" --defined-only ${file} OUTPUT_VARIABLE listing
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot list ${file}: ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([${types}]) (.+)$")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# The functions the tool-only code defines for others to call. Inline and template code is in
# every object that uses it (weak on ELF, but a plain definition in a PE object's COMDAT
# section), so what the library's own objects define as well, and the standard library's
# instances (std:: names mangle as _ZNS..., _ZNKS..., _ZS..., with a leading _ on 32-bit Windows),
# are left out.
defined_symbols("${objects}" "T" candidates)
defined_symbols("${library_objects}" "TtWw" library_own)
set(tool_functions "")
foreach(name IN LISTS candidates)
  if(NOT name MATCHES "^_?_ZN?K?S" AND NOT name IN_LIST library_own)
    list(APPEND tool_functions "${name}")
  endif()
endforeach()
if(NOT tool_functions)
  message(FATAL_ERROR "the tool-only objects define no function: ${TOOL_OBJECTS}")
endif()
# A binary stripped after linking keeps its symbols in the debug file beside it.
set(symbols_file "${LIBRARY}")
if(EXISTS "${LIBRARY}.debug")
  set(symbols_file "${LIBRARY}.debug")
endif()
defined_symbols("${symbols_file}" "TtWw" shipped)
if(NOT shipped)
  message(FATAL_ERROR "${symbols_file} lists no symbols, so what it holds cannot be told")
endif()

set(found "")
foreach(name IN LISTS tool_functions)
  if(name IN_LIST shipped)
    string(APPEND found "  ${name}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${LIBRARY} holds code that only the tool uses:\n${found}")
endif()
list(LENGTH tool_functions count)
list(LENGTH shipped shipped_count)
message(STATUS "${LIBRARY} holds none of the ${count} functions only the tool uses "
  "(${shipped_count} symbols read from ${symbols_file})")
