# Cross-build for 32-bit Windows with mingw-w64; the test programs run under Wine.
#
# The posix thread-model compilers are used because GoogleTest needs std::mutex, which the
# win32 thread model lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VEKDB_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VEKDB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEKDB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VEKDB_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEKDB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VEKDB_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEKDB_WINE})

# The posix thread model makes libstdc++ depend on winpthread; linking the toolchain's runtime
# statically keeps the DLL and the test programs down to imports of system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
