# Provides the target utf8proc::utf8proc for the tool's Unicode text handling (case folding,
# decoding): the system's library, or utf8proc's C source compiled in, for the Windows tool,
# which no Debian package builds.
if(TARGET utf8proc::utf8proc)
  return()
endif()
if(VEKDB_UTF8PROC_SOURCE_DIR)
  # utf8proc.c includes utf8proc_data.c, the Unicode tables, itself.
  add_library(vekdb_utf8proc STATIC "${VEKDB_UTF8PROC_SOURCE_DIR}/utf8proc.c")
  target_include_directories(vekdb_utf8proc SYSTEM PUBLIC "${VEKDB_UTF8PROC_SOURCE_DIR}")
  target_compile_definitions(vekdb_utf8proc PUBLIC UTF8PROC_STATIC)
  target_compile_options(vekdb_utf8proc PRIVATE -w)
  add_library(utf8proc::utf8proc ALIAS vekdb_utf8proc)
  return()
endif()
find_path(VEKDB_UTF8PROC_INCLUDE_DIR utf8proc.h)
find_library(VEKDB_UTF8PROC_LIBRARY NAMES utf8proc)
if(NOT VEKDB_UTF8PROC_INCLUDE_DIR OR NOT VEKDB_UTF8PROC_LIBRARY)
  message(FATAL_ERROR "utf8proc not found: install libutf8proc-dev, or give its source folder "
    "with -DVEKDB_UTF8PROC_SOURCE_DIR")
endif()
add_library(utf8proc::utf8proc UNKNOWN IMPORTED)
set_target_properties(utf8proc::utf8proc PROPERTIES
  IMPORTED_LOCATION "${VEKDB_UTF8PROC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VEKDB_UTF8PROC_INCLUDE_DIR}")
