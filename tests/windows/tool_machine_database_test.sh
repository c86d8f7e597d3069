#!/usr/bin/env bash
# vekdb.exe on the Wine prefix's real machine-wide database,
# C:\Program Files\Common Files\Zarbo\vorn\qzvek.db, which the build machine's sqlite3 program
# writes beforehand and reads back afterwards: list, tree, why, a dry run and a removal (with
# --yes: there is no terminal to ask on), as a Windows user runs them without --db; then a
# product code outside ASCII typed as an argument, found, and shown intact on a pipe, in JSON and
# on a console; and a file of the older layout, read unchanged and then upgraded.
#   tool_machine_database_test.sh WINE VEKDB_EXE SQL_FILE
set -euo pipefail
wine=$1
tool=$2
sql=$3

# Wine hands the arguments to the program and takes the console's text from it in the locale's
# character set.
export LC_ALL=C.UTF-8
failures=0
fail() {
  printf 'FAILED: %s\n' "$*" >&2
  failures=$((failures + 1))
}

common=$("$wine" winepath.exe -u 'C:\Program Files\Common Files' | tr -d '\r')
database="$common/Zarbo/vorn/qzvek.db"
mkdir -p "$(dirname "$database")"
rm -f "$database" "$database-journal"
trap 'chattr -i "$database" 2>/dev/null; rm -f "$database" "$database-journal"' EXIT
sqlite3 -bail "$database" ".read $sql"
code='ÄPP-𝔘'  # U+00C4 and U+1D518, which takes two UTF-16 units
sqlite3 -bail "$database" "INSERT INTO product_installation_info VALUES ('$code', '1.0', '32Bit', 1);
  INSERT INTO product_installation_meta_info VALUES ('$code', '1.0', '32Bit', 'Name', 'Ünï');"

# expect STATUS ARGUMENTS... <<< EXPECTED_STDOUT
expect() {
  local status=$1 actual=0 out
  shift
  local wanted
  wanted=$(cat)
  out=$("$wine" "$tool" "$@" 2>/tmp/vekdb-tool-err.$$) || actual=$?
  if [[ $actual != "$status" ]]; then
    fail "vekdb $*: exit status $actual, expected $status; stderr: $(cat /tmp/vekdb-tool-err.$$)"
  elif [[ $out != "$wanted" ]]; then
    fail "vekdb $*: printed"$'\n'"$out"$'\n'"expected"$'\n'"$wanted"
  fi
  rm -f /tmp/vekdb-tool-err.$$
}

expect 0 list <<EOF
CODE    VERSION  FAMILY  STATUS
ZSUITE  1.0      64Bit   3
ZTOOL   5.0      32Bit
$code   1.0      32Bit   1
EOF

expect 0 tree <<EOF
ZSUITE 1.0 64Bit
└── ZLIB 2.1 32Bit
ZTOOL 5.0 32Bit
$code 1.0 32Bit
EOF

expect 0 why ZLIB 2.1 32 <<EOF
ZLIB 2.1 32Bit is kept by 1 top-level product:
  ZSUITE 1.0 64Bit
It is used along 1 chain:
  ZLIB 2.1 32Bit  <-  ZSUITE 1.0 64Bit  (top-level)
EOF

before=$(sha256sum "$database")
dry_run=$("$wine" "$tool" remove --dry-run --verbose ZSUITE 1.0 64) || fail "the dry run failed"
[[ $dry_run == "Dry run on a copy: removing ZSUITE 1.0 64Bit would delete 9 rows from 4 tables"* ]] ||
  fail "the dry run printed: $dry_run"
[[ $dry_run == *'C:\Program Files\Zarbo Test\Ünits'* ]] || fail "the dry run lost a path: $dry_run"
[[ $dry_run == *"Products (2): ZSUITE 1.0 64Bit, and 1 more that only it uses:"* ]] ||
  fail "the dry run did not say what goes with ZSUITE: $dry_run"
forced=$("$wine" "$tool" remove --dry-run --force ZLIB 2.1 32) || fail "the forced dry run failed"
[[ $forced == *"  ZSUITE 1.0 64Bit will be left using ZLIB 2.1 32Bit"* ]] ||
  fail "the forced dry run did not name what it leaves using ZLIB: $forced"
[[ $(sha256sum "$database") == "$before" ]] || fail "the dry run changed the database"

removal=$("$wine" "$tool" remove --yes ZSUITE 1.0 64) || fail "the removal failed: $removal"
[[ $removal == "Removed ZSUITE 1.0 64Bit: deleted 9 rows from 4 tables"* ]] ||
  fail "the removal printed: $removal"

# What went, read back on the Linux side: ZSUITE and ZLIB, which only it used, with their rows.
products=$(sqlite3 "$database" "SELECT SAPCode FROM product_installation_info ORDER BY 1")
[[ $products == $'ZTOOL\n'"$code" ]] || fail "products left: $products"
for table in package_installation_info product_installation_meta_info product_reference_info; do
  left=$(sqlite3 "$database" "SELECT count(*) FROM $table WHERE SAPCode IN ('ZSUITE', 'ZLIB')")
  [[ $left == 0 ]] || fail "$left rows of the removed products left in $table"
done
[[ $(sqlite3 "$database" "PRAGMA integrity_check") == ok ]] || fail "integrity_check"

# The backup taken before the removal is in the machine's folder, %ProgramData%\vekdb\backups,
# and putting it back brings ZSUITE and ZLIB back, row for row.
backups=$("$wine" winepath.exe -u 'C:\ProgramData\vekdb\backups' | tr -d '\r')
trap 'chattr -i "$database" 2>/dev/null; rm -f "$database" "$database-journal"; rm -rf "$backups"' EXIT
backup=$(cd "$backups" 2>/dev/null && ls vekdb-*.db | tail -1)
[[ -n $backup && $removal == *'C:\ProgramData\vekdb\backups\'"$backup"* ]] ||
  fail "the removal named no backup in C:\ProgramData\vekdb\backups: $removal"
[[ $(sqlite3 "$backups/$backup" "SELECT count(*) FROM product_installation_info") == 4 ]] ||
  fail "the backup does not hold the products before the removal"
listed=$("$wine" "$tool" backups) || fail "backups failed: $listed"
[[ $listed == *"$backup"*"remove ZSUITE 1.0 64Bit"*"ZLIB 2.1 32Bit and ZSUITE 1.0 64Bit"* ]] ||
  fail "backups printed: $listed"
restored=$("$wine" "$tool" restore --yes "$backup") || fail "the restore failed: $restored"
[[ $restored == *"It brings back 2 products:"* ]] || fail "the restore printed: $restored"
products=$(sqlite3 "$database" "SELECT SAPCode FROM product_installation_info ORDER BY 1")
[[ $products == $'ZLIB\nZSUITE\nZTOOL\n'"$code" ]] || fail "products after the restore: $products"
removal=$("$wine" "$tool" remove --yes ZSUITE 1.0 64) || fail "the second removal failed: $removal"

# The code typed as an argument, found, and printed back intact to a pipe and in JSON.
expect 0 show "$code" 1.0 32 <<EOF
$code 1.0 32Bit
  FIELD        VALUE
  Status       1
  Install dir  (not recorded)

Meta-information:
  KEY   VALUE
  Name  Ünï

Packages:
  (none)

Uses:
  (none)

Used by:
  (none)
EOF
json=$("$wine" "$tool" meta "$code" 1.0 32 Name --json) || fail "meta --json failed"
[[ $(jq -r '.product.sapCode + " " + .value' <<<"$json") == "$code Ünï" ]] ||
  fail "meta --json printed: $json"
[[ $(jq -r '.database' <<<"$json") == 'C:\Program Files\Common Files\Zarbo\vorn\qzvek.db' ]] ||
  fail "the JSON names the database as $(jq -r '.database' <<<"$json")"

# On a console (the pseudo-terminal of script(1)), which Wine draws with cursor moves between
# the characters: without them the texts read as they are stored (UTF-8 bytes written to the
# console as they are would show as "Ã„PP"). Wine's console keeps one UTF-16 unit per cell and
# so shows a character outside the Basic Multilingual Plane as two replacement characters;
# that part of the code is left to the pipe and JSON checks above.
console=$(script -qec "$wine $tool show $code 1.0 32" /dev/null </dev/null |
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1b\][^\x07]*\x07//g' | tr -d '\r')
[[ $console == "ÄPP-"*"Ünï"* ]] || fail "the console shows: $console"

# A file this user may not write, as the database under Program Files is for a user without an
# elevated prompt. Wine runs as root here, who may write any file, but not one the Linux side
# made immutable: opening it for writing is refused with ERROR_ACCESS_DENIED, as the system
# refuses a user the file's ACL leaves out.
if chattr +i "$database" 2>/dev/null; then
  before=$(sha256sum "$database")
  status=0
  err=$("$wine" "$tool" remove --yes ZTOOL 5.0 32 2>&1 >/dev/null) || status=$?
  chattr -i "$database"
  [[ $status == 5 ]] || fail "an unwritable database gave status $status: $err"
  [[ $err == 'vekdb: denied: cannot write C:\Program Files\Common Files\Zarbo\vorn\qzvek.db: permission denied; run the command from an elevated prompt (as an administrator)' ]] ||
    fail "an unwritable database: $err"
  [[ $(sha256sum "$database") == "$before" ]] || fail "the unwritable database changed"
else
  echo "skipped the unwritable database: chattr +i is refused on this file system"
fi

# The machine-wide database of the older layout: read through an up-to-date copy and left as it
# was, said once on stderr; then upgraded on purpose, and read back current on the Linux side.
rm -f "$database" "$database-journal"
sqlite3 -bail "$database" ".read $(dirname "$sql")/linux_version1.sql"
before=$(sha256sum "$database")
out=$("$wine" "$tool" list 2>/tmp/vekdb-tool-err.$$) || fail "list of the older file failed"
err=$(tr -d '\r' </tmp/vekdb-tool-err.$$)
rm -f /tmp/vekdb-tool-err.$$
[[ $out =~ ZOLD\ +1\.0\ +64Bit\ +2 ]] || fail "list of the older file printed: $out"
[[ $err == 'vekdb: note: C:\Program Files\Common Files\Zarbo\vorn\qzvek.db is of an older layout (version 1):'* ]] ||
  fail "list of the older file said on stderr: $err"
[[ $(sha256sum "$database") == "$before" ]] || fail "list changed the older file"
upgrade=$("$wine" "$tool" upgrade --yes) || fail "the upgrade failed: $upgrade"
[[ $upgrade == 'Upgraded C:\Program Files\Common Files\Zarbo\vorn\qzvek.db from layout version 1 to 2:'* ]] ||
  fail "the upgrade printed: $upgrade"
[[ $(sqlite3 "$database" "SELECT Value FROM vek_meta WHERE Key = 'schema_version'") == 2 ]] ||
  fail "the upgraded file records layout $(sqlite3 "$database" "SELECT Value FROM vek_meta")"
[[ $(sqlite3 "$database" "SELECT ProcessorFamily FROM product_installation_info") == 64Bit ]] ||
  fail "the upgraded file lost its product"

if ((failures > 0)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "vekdb.exe read and pruned the machine-wide database"
