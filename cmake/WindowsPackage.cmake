# `cpack` in the Windows build folder makes vekdb-VERSION-win32.zip, what a Windows user
# unpacks (into C:\Program Files (x86)\vekdb, say): everything the build installs, at the top of
# the zip with no folder around it:
#   bin\vekdb.exe, bin\vekdb.dll     the tool and the library, stripped (Install.cmake)
#   include\vekdb.h
#   lib\vekdb.dll.a, lib\vekdb.lib   import libraries for mingw-w64 and for Microsoft's linker
#   lib\vekdb.def                    the DLL's exports
#   lib\cmake\vekdb\                 the CMake package
#   LICENSE.txt, README.txt          the licence, and how to use it from a command prompt
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vekdb)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "vekdb-${PROJECT_VERSION}-win32")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
