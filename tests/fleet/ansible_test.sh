#!/usr/bin/env bash
# The Ansible collection in contrib/ansible run by ansible-core from Debian on localhost
# (-i localhost, -c local) against fixture databases, with the built vekdb first in the PATH;
# and ansible-doc rendering each module's documentation.
#   tests/fleet/ansible_test.sh VEKDB
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/fleet/fixtures.sh"
tool=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
fail() {
  echo "ansible test: $*" >&2
  exit 1
}
say() { echo "== ansible: $*"; }

# The collection where ansible looks for it: ansible_collections/NAMESPACE/NAME.
mkdir -p "$work/collections/ansible_collections/vekdb"
ln -s "$root/contrib/ansible" "$work/collections/ansible_collections/vekdb/fleet"
export ANSIBLE_COLLECTIONS_PATH=$work/collections
export ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_REMOTE_TEMP=$work/ansible-tmp
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export PATH=$(dirname "$tool"):$PATH
# The backups that autoremove takes stay in the test's folder, not among the machine's.
export VEKDB_BACKUP_DIR=$work/backups

for module in vekdb_info vekdb_product vekdb_autoremove; do
  rendered=$(ansible-doc -t module "vekdb.fleet.$module" 2>"$work/doc.err") ||
    fail "ansible-doc cannot render $module: $(cat "$work/doc.err")"
  [ ! -s "$work/doc.err" ] || fail "ansible-doc warns about $module: $(cat "$work/doc.err")"
  grep -q "EXAMPLES" <<<"$rendered" || fail "ansible-doc shows no examples of $module"
  say "ansible-doc renders $module"
done

mkdir -p "$work/facts.d"
cp "$root/contrib/ansible/facts.d/vekdb.fact" "$work/facts.d/"
make_fixture problems "$work/fact.db" "$work"
make_fixture problems "$work/problems.db" "$work"

say "ansible-playbook -i localhost, -c local tests/fleet/playbook.yml"
timeout 600 ansible-playbook -i localhost, -c local "$root/tests/fleet/playbook.yml" \
  -e "work=$work" || fail "the playbook failed"
say "passed"
