# Install rules: the public header, the shared library, the tool, a CMake package and a
# pkg-config file, in the GNU directories. Each belongs to a component, and each of the first
# three components becomes one Debian package (Packaging.cmake):
#   runtime      the shared library (on Windows the DLL)
#   development  the header, the .so link (on Windows the import library), CMake and pkg-config
#   tool         the vekdb tool, and whatever else is installed for its users
# The static core is installed only on request:
#   cmake --install build --component core
include(CMakePackageConfigHelpers)

set(VEKDB_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/vekdb")

install(FILES "${PROJECT_SOURCE_DIR}/include/vekdb.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  COMPONENT development)

# On Windows the DLL goes to bin and its import library to lib.
install(TARGETS vekdb EXPORT vekdbTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(EXPORT vekdbTargets NAMESPACE vekdb:: DESTINATION "${VEKDB_CMAKE_DIR}"
  COMPONENT development)

# The static core links the engine, which its users then find themselves; the DLL build compiles
# the engine in and offers no static core.
if(NOT VEKDB_SQLITE_SOURCE_DIR)
  set_target_properties(vekdb_core PROPERTIES EXPORT_NAME core)
  install(TARGETS vekdb_core EXPORT vekdbCoreTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT core EXCLUDE_FROM_ALL)
  install(EXPORT vekdbCoreTargets NAMESPACE vekdb:: DESTINATION "${VEKDB_CMAKE_DIR}"
    COMPONENT core EXCLUDE_FROM_ALL)
endif()

if(TARGET vekdb_tool)
  install(TARGETS vekdb_tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tool)
  # The tool's manual page and bash completion, where man and bash-completion look for them,
  # and the description of its JSON documents, which the page names, in the tool's documents.
  if(NOT WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake")
    # The page carries the project's version.
    set(VEKDB_MANUAL_PAGE "${PROJECT_BINARY_DIR}/docs/vekdb.1")
    configure_file("${PROJECT_SOURCE_DIR}/docs/vekdb.1.in" "${VEKDB_MANUAL_PAGE}" @ONLY)
    vekdb_gzip("${VEKDB_MANUAL_PAGE}" "${VEKDB_MANUAL_PAGE}.gz")
    install(FILES "${VEKDB_MANUAL_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
      COMPONENT tool)
    install(FILES "${PROJECT_SOURCE_DIR}/tools/vekdb/completion/vekdb"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" COMPONENT tool)
    install(FILES "${PROJECT_SOURCE_DIR}/docs/json.md" "${PROJECT_SOURCE_DIR}/docs/json-shapes.json"
      DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT tool)
    # The timer that writes the metrics for node_exporter, and its service; installed, never
    # enabled. The service names the tool where this installation puts it, written when
    # installing as vekdb.pc is.
    set(VEKDB_SERVICE_FILE "${PROJECT_BINARY_DIR}/install/vekdb-metrics.service")
    install(CODE "
      set(VEKDB_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
      if(NOT IS_ABSOLUTE \"\${VEKDB_BINDIR}\")
        set(VEKDB_BINDIR \"\${CMAKE_INSTALL_PREFIX}/\${VEKDB_BINDIR}\")
      endif()
      configure_file(\"${PROJECT_SOURCE_DIR}/contrib/prometheus/vekdb-metrics.service.in\"
        \"${VEKDB_SERVICE_FILE}\" @ONLY)" COMPONENT tool)
    install(FILES "${VEKDB_SERVICE_FILE}"
      "${PROJECT_SOURCE_DIR}/contrib/prometheus/vekdb-metrics.timer"
      DESTINATION lib/systemd/system COMPONENT tool)
  endif()
endif()

# The Windows zip (WindowsPackage.cmake) also holds the .def file of the DLL's exports and the
# import library for Microsoft's linker beside mingw's, the licence, and how to use it all from a
# command prompt; the texts with Windows line ends, for every editor there.
if(WIN32)
  install(FILES "${VEKDB_DEF_FILE}" ${VEKDB_MSVC_IMPORT_LIBRARY}
    DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/windows/LICENSE.txt"
    @ONLY NEWLINE_STYLE CRLF)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in"
    "${PROJECT_BINARY_DIR}/windows/README.txt" @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${PROJECT_BINARY_DIR}/windows/LICENSE.txt" "${PROJECT_BINARY_DIR}/windows/README.txt"
    DESTINATION . COMPONENT runtime)
endif()

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/vekdbConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vekdbConfig.cmake" INSTALL_DESTINATION "${VEKDB_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vekdbConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/vekdbConfig.cmake" "${PROJECT_BINARY_DIR}/vekdbConfigVersion.cmake"
  DESTINATION "${VEKDB_CMAKE_DIR}" COMPONENT development)

# The prefix is written when installing, so that `cmake --install --prefix` and the Debian
# package (installed under /usr) both get a file that names where the library really is.
if(NOT WIN32)
  set(VEKDB_PC_FILE "${PROJECT_BINARY_DIR}/install/vekdb.pc")
  install(CODE "
    set(VEKDB_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VEKDB_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(VEKDB_PC_VERSION \"${PROJECT_VERSION}\")
    set(VEKDB_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/vekdb.pc.in\")
    set(VEKDB_PC_FILE \"${VEKDB_PC_FILE}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/WritePkgConfig.cmake\")" COMPONENT development)
  install(FILES "${VEKDB_PC_FILE}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    COMPONENT development)
endif()
