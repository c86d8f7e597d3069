# `cpack` in a build folder makes the Debian packages, one per install component (Install.cmake),
# split as Debian splits a library:
#   libvekdb1     the shared library, named after its SONAME
#   libvekdb-dev  the header, the .so link, the CMake and pkg-config files; needs the same libvekdb1
#   vekdb         the tool, which carries its own copy of the core
# Their version is the project's; the static core is not packaged.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vekdb)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Reads and prunes the machine-wide installation database")
set(CPACK_PACKAGE_CONTACT "vekdb developers <vekdb-dev@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libvekdb${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Reads and prunes the machine-wide installation database: shared library")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvekdb-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Reads and prunes the machine-wide installation database: development files")
# Becomes "Depends: libvekdb1 (= version)".
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vekdb)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
  "Reads and prunes the machine-wide installation database: command-line tool")

# Depends is worked out from what the binaries link (libsqlite3-0, the C and C++ runtimes);
# the shlibs file and the ldconfig call make the library known to the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
