# vekdb_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian wants documents compressed,
# with `gzip -9n`: neither name nor time inside, so every build gives the same bytes. Made by
# the default build.
include_guard(GLOBAL)
find_program(VEKDB_GZIP gzip REQUIRED)
function(vekdb_gzip source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${VEKDB_GZIP}" -9nc "${source}" > "${output}"
    DEPENDS "${source}" VERBATIM)
  get_filename_component(name "${output}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" target)
  add_custom_target("gzip_${target}" ALL DEPENDS "${output}")
endfunction()
