# Runs after cpack has made the Debian packages (CPACK_POST_BUILD_SCRIPTS in Packaging.cmake).
#
# CPack gives a package that installs a shared library into the loader's folders a postinst and
# a postrm that call ldconfig, and offers no way to leave them out. Debian has the package
# activate libc's ldconfig trigger instead, so that dpkg runs ldconfig once for all the packages
# of one run (lintian: lacks-ldconfig-trigger, maintscript-calls-ldconfig). The library's
# package is rebuilt with dpkg-deb, its files untouched, a triggers file in place of the two
# scripts.
find_program(VEKDB_DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(file_name "${package}" NAME)
  if(NOT file_name MATCHES "^${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}_.*\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${VEKDB_DPKG_DEB}" --raw-extract "${package}" "${tree}"
    COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      # Only CPack's own scripts go: a script that does more than call ldconfig is kept and
      # fails the package, since its ldconfig call would stay.
      string(REGEX REPLACE "[\t ]*ldconfig\n" "" rest "${text}")
      if(NOT rest MATCHES "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"[a-z]+\" \\]; then\nfi\n*$")
        message(FATAL_ERROR "${file_name}: ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE "${path}")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  execute_process(COMMAND "${VEKDB_DPKG_DEB}" --root-owner-group -Zgzip --build "${tree}"
    "${package}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
