# Fixture databases for the fleet tests, built with the sqlite3 program as another writer of the
# machine-wide file would build them. Sourced; needs $root.
#   make_fixture KIND FILE [FOLDER]   KIND: healthy, problems, unreadable, older

# The current layout, from the sample installation's own statements.
fixture_schema() {
  sed -n '/^CREATE /p; /^INSERT INTO vek_meta /p' "$root/examples/sample.sql"
}

make_fixture() {
  local kind=$1 file=$2 folder=${3:-$(dirname "$2")}
  rm -f "$file"
  case $kind in
    healthy)
      # APP uses LIB; both have install directories that exist: check finds nothing.
      mkdir -p "$folder/apps/App" "$folder/apps/Lib"
      {
        echo "BEGIN;"
        fixture_schema
        echo "INSERT INTO product_installation_info VALUES ('APP', '1.0', '64Bit', 1);"
        echo "INSERT INTO product_installation_info VALUES ('LIB', '2.0', '64Bit', 1);"
        echo "INSERT INTO product_reference_info VALUES ('LIB', '2.0', '64Bit', 'APP', '1.0', '64Bit', 'dependency');"
        echo "INSERT INTO product_installation_meta_info VALUES ('APP', '1.0', '64Bit', 'Name', 'App');"
        echo "INSERT INTO product_installation_meta_info VALUES ('APP', '1.0', '64Bit', 'InstallDir', '$folder/apps/App');"
        echo "INSERT INTO product_installation_meta_info VALUES ('LIB', '2.0', '64Bit', 'InstallDir', '$folder/apps/Lib');"
        echo "INSERT INTO user_action_info VALUES ('APP', '1.0', '64Bit', 'install', '2026-06-18T16:40:00Z');"
        echo "COMMIT;"
      } | sqlite3 "$file"
      ;;
    problems)
      # The sample installation (a dangling reference, install directories that do not exist, a
      # cycle no top-level product reaches), and codes that hold a quote, a backslash and a line
      # feed, which every label value must carry escaped.
      sed "s|@DEMO_DIR@|$folder/missing|g" "$root/examples/sample.sql" | sqlite3 "$file"
      sqlite3 "$file" "INSERT INTO product_installation_info VALUES ('Q\"T', '1.0', '64Bit', 1);
        INSERT INTO product_installation_info VALUES ('BACK\\SLASH', '1.0', '64Bit', 1);
        INSERT INTO product_installation_info VALUES ('NEW' || char(10) || 'LINE', '1.0', '64Bit', 1);"
      ;;
    unreadable)
      head -c 8192 /dev/zero | tr '\0' 'x' >"$file"
      ;;
    older)
      sqlite3 "$file" <"$root/tests/windows/linux_version1.sql"
      ;;
    *)
      echo "make_fixture: no kind $kind" >&2
      return 2
      ;;
  esac
}
