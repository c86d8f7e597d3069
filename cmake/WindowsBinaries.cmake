# What each shipped Windows binary carries, and what it leaves beside itself:
#   vekdb_version_resource(TARGET DESCRIPTION FILE_TYPE)
#     a VERSIONINFO resource (the project's version, product name, description, copyright),
#     made with the toolchain's resource compiler from packaging/windows/version.rc.in;
#   vekdb_separate_debug_information(TARGET)
#     the binary stripped after linking, its debug information in TARGET_FILE.debug beside it,
#     which the binary names by its debug link, so that debuggers find it there. The tests then
#     run the very binaries that are shipped.
function(vekdb_version_resource target description file_type)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(VEKDB_RC_INTERNAL_NAME "${output_name}")
  if(file_type STREQUAL "VFT_DLL")
    set(VEKDB_RC_FILE_NAME "${output_name}.dll")
  else()
    set(VEKDB_RC_FILE_NAME "${output_name}.exe")
  endif()
  set(VEKDB_RC_DESCRIPTION "${description}")
  set(VEKDB_RC_FILE_TYPE "${file_type}")
  set(resource "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in" "${resource}" @ONLY)
  target_sources(${target} PRIVATE "${resource}")
endfunction()

function(vekdb_separate_debug_information target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>"
      "$<TARGET_FILE:${target}>.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-all
      "--add-gnu-debuglink=$<TARGET_FILE:${target}>.debug" "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()
