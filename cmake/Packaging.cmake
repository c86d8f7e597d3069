# `cpack` in a build folder makes the Debian packages, one per install component (Install.cmake),
# split as Debian splits a library:
#   libvekdb1     the shared library, named after its SONAME
#   libvekdb-dev  the header, the .so link, the CMake and pkg-config files; needs the same libvekdb1
#   vekdb         the tool, which carries its own copy of the core
# Their version is the project's, with the Debian revision below; the static core is not
# packaged. `scripts/test-packaging` holds them to lintian.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vekdb)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The packaging's own revision of that version, as in the top entry of packaging/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_CONTACT "vekdb developers <vekdb-dev@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Each package's description: its first line the summary, then what all three say, then what
# the package holds (lines within Debian's 80 characters).
string(CONCAT vekdb_about
  "The installation database is the SQLite file in which installers record the\n"
  "products installed on the machine, their packages and meta-information, and\n"
  "which product uses which. vekdb reads it and removes products together with\n"
  "what only they use.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libvekdb${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "reads and prunes the machine-wide installation database - library\n${vekdb_about}\n\n"
  "This package holds the shared library, which exports six C functions.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvekdb-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "reads and prunes the machine-wide installation database - development files\n"
  "${vekdb_about}\n\n"
  "This package holds the header and the files with which CMake and pkg-config\n"
  "find the library.")
# Becomes "Depends: libvekdb1 (= version)".
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vekdb)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
string(CONCAT CPACK_DEBIAN_TOOL_DESCRIPTION
  "reads and prunes the machine-wide installation database - tool\n${vekdb_about}\n\n"
  "This package holds the command-line tool vekdb, which lists, explains, checks\n"
  "and prunes the installed products, with its manual page and bash completion.")
# The completion is used only where bash-completion is installed.
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS bash-completion)

# Depends is worked out from what the binaries link (libsqlite3-0, the C and C++ runtimes);
# the shlibs file and the ldconfig trigger make the library known to the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The library's package activates the ldconfig trigger instead of calling ldconfig itself.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianLdconfigTrigger.cmake")

# What Debian asks of every package: its copyright, in the machine-readable format, and its
# changelog, under /usr/share/doc/PACKAGE; and the lintian overrides, each with its reason.
# They belong to the packages only, so a plain `cmake --install` leaves them out.
include("${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake")
set(vekdb_changelog "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz")
vekdb_gzip("${PROJECT_SOURCE_DIR}/packaging/debian/changelog" "${vekdb_changelog}")
foreach(component runtime development tool)
  string(TOUPPER "${component}" upper)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" "${vekdb_changelog}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}"
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" COMPONENT ${component}
    RENAME "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}" EXCLUDE_FROM_ALL)
endforeach()
include(CPack)
