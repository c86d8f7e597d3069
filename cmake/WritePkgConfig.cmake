# Runs when installing (see Install.cmake), with CMAKE_INSTALL_PREFIX the prefix being installed
# to, and writes vekdb.pc from its template.
set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${VEKDB_PC_${kind}}")
    set(VEKDB_PC_${kind}_FULL "${VEKDB_PC_${kind}}")
  else()
    set(VEKDB_PC_${kind}_FULL "\${prefix}/${VEKDB_PC_${kind}}")
  endif()
endforeach()
configure_file("${VEKDB_PC_TEMPLATE}" "${VEKDB_PC_FILE}" @ONLY)
