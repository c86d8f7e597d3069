# Provides the target nlohmann_json::nlohmann_json for the tool and its tests.
#
# The library is header-only, so the build machine's copy serves a cross build as well. Its
# package names /usr/include as the include folder, which must not reach a cross compiler (the
# build machine's C headers are there too), so the headers are copied into the build folder and
# only that copy is used.
if(TARGET nlohmann_json::nlohmann_json)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  return()
endif()
find_path(VEKDB_HOST_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VEKDB_HOST_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found; install nlohmann-json3-dev")
endif()
set(vekdb_json_copy "${PROJECT_BINARY_DIR}/json-include")
file(COPY "${VEKDB_HOST_JSON_INCLUDE_DIR}/nlohmann" DESTINATION "${vekdb_json_copy}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${vekdb_json_copy}")
