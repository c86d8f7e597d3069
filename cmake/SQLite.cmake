# Provides the target SQLite::SQLite3: the system's library, or the amalgamation compiled in.
if(VEKDB_SQLITE_SOURCE_DIR)
  add_library(vekdb_sqlite3 STATIC "${VEKDB_SQLITE_SOURCE_DIR}/sqlite3.c")
  target_include_directories(vekdb_sqlite3 SYSTEM PUBLIC "${VEKDB_SQLITE_SOURCE_DIR}")
  # Thread-safe with the system allocator; double-quoted texts keep the engine's default, which
  # the upgrade statements rely on. The page statistics, which Debian's build has too, let the
  # check name the table a damaged page belongs to.
  target_compile_definitions(vekdb_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
    SQLITE_ENABLE_DBSTAT_VTAB)
  target_compile_options(vekdb_sqlite3 PRIVATE -w)
  add_library(SQLite::SQLite3 ALIAS vekdb_sqlite3)
else()
  find_package(SQLite3 REQUIRED)
endif()
