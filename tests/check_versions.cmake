# Fails unless every place that states vekdb's version states the one of the project() line:
# the tool's --version, the manual page, the CMake package's version file, the Debian packages
# (CPack's configuration and the top entry of their changelog) and the package files the README
# tells to install. The pkg-config file, the packages themselves and the Windows resources are
# read back by the packaging and Windows stages, which make them.
#   cmake -DVERSION=<project version> -DTOOL=<vekdb> -DMANUAL=<built page> -DCONFIG_VERSION=<file>
#         -DCPACK_CONFIG=<CPackConfig.cmake> -DCHANGELOG=<file> -DREADME=<file>
#         -P check_versions.cmake
cmake_minimum_required(VERSION 3.20)
set(findings "")
macro(expect what found expected)
  if(NOT "${found}" STREQUAL "${expected}")
    string(APPEND findings "  ${what} says '${found}', not '${expected}'\n")
  endif()
endmacro()

execute_process(COMMAND "${TOOL}" --version OUTPUT_VARIABLE tool_version
  OUTPUT_STRIP_TRAILING_WHITESPACE)
expect("vekdb --version" "${tool_version}" "vekdb ${VERSION}")

file(STRINGS "${MANUAL}" title REGEX "^\\.TH ")
string(REGEX REPLACE "^\\.TH [^\"]*\"[^\"]*\" \"vekdb ([^\"]*)\".*" "\\1" page_version "${title}")
expect("the manual page's .TH line" "${page_version}" "${VERSION}")

include("${CONFIG_VERSION}")
expect("the CMake package's version file" "${PACKAGE_VERSION}" "${VERSION}")

include("${CPACK_CONFIG}")
expect("CPack's package version" "${CPACK_PACKAGE_VERSION}" "${VERSION}")
set(deb_version "${VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${CHANGELOG}" entries REGEX "^[a-z0-9][a-z0-9.+-]* \\(")
list(GET entries 0 top)
string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" changelog_version "${top}")
expect("the Debian changelog's top entry" "${changelog_version}" "${deb_version}")

file(READ "${README}" readme)
string(REGEX MATCHALL "libvekdb[a-z0-9-]*_[^_ ]+_" named "${readme}")
if(NOT named)
  string(APPEND findings "  the README names no Debian package file\n")
endif()
foreach(package IN LISTS named)
  string(REGEX REPLACE "^[^_]*_([^_]*)_$" "\\1" package_version "${package}")
  expect("the README's ${package}" "${package_version}" "${deb_version}")
endforeach()

if(findings)
  message(FATAL_ERROR "versions disagree with the project's ${VERSION}:\n${findings}")
endif()
