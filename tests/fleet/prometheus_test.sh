#!/usr/bin/env bash
# vekdb metrics through the real engines from Debian: node_exporter, started here on a free port
# of 127.0.0.1 with only its textfile collector, reads what `vekdb metrics --textfile` wrote for
# each fixture database, and its /metrics must hold the series and no scrape error; promtool
# checks the files and tests the alert rules. Every process started here is stopped on any exit.
#   tests/fleet/prometheus_test.sh VEKDB
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/fleet/fixtures.sh"
tool=$(realpath "$1")

work=$(mktemp -d)
exporter_pid=""
cleanup() {
  if [ -n "$exporter_pid" ]; then
    kill "$exporter_pid" 2>/dev/null || true
    wait "$exporter_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "prometheus test: $*" >&2
  [ -f "$work/exporter.log" ] && sed 's/^/  node_exporter: /' "$work/exporter.log" >&2
  exit 1
}
say() { echo "== prometheus: $*"; }

# A port nothing listens on now; the exporter is given a few tries in case another takes it.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

textfiles=$work/textfile
mkdir -p "$textfiles"
start_exporter() {
  local attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    prometheus-node-exporter --collector.disable-defaults --collector.textfile \
      --collector.textfile.directory="$textfiles" --web.listen-address="127.0.0.1:$port" \
      >"$work/exporter.log" 2>&1 &
    exporter_pid=$!
    local waited
    for waited in $(seq 1 50); do
      if curl -fsS --max-time 2 "http://127.0.0.1:$port/metrics" >/dev/null 2>&1; then
        return 0
      fi
      kill -0 "$exporter_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$exporter_pid" 2>/dev/null || true
    wait "$exporter_pid" 2>/dev/null || true
    exporter_pid=""
  done
  fail "node_exporter did not start on 127.0.0.1"
}

scrape() { curl -fsS --max-time 10 "http://127.0.0.1:$port/metrics"; }

# Every line of the expectation must stand in the scrape as a whole line.
expect_lines() {
  local name=$1 scraped=$2 line
  shift 2
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$scraped" || fail "$name: the scrape has no line: $line"
  done
}
expect_no_series() {
  local name=$1 scraped=$2 prefix=$3
  if grep -q "^$prefix" <<<"$scraped"; then fail "$name: the scrape holds $prefix series"; fi
}

say "promtool test rules contrib/prometheus/vekdb.rules.yml"
promtool check rules "$root/contrib/prometheus/vekdb.rules.yml" >/dev/null ||
  fail "promtool check rules refuses the alert rules"
(cd "$root/contrib/prometheus" && promtool test rules vekdb.rules.test.yml) ||
  fail "promtool test rules failed"

say "node_exporter with only the textfile collector"
start_exporter
say "listening on 127.0.0.1:$port"

for kind in healthy problems unreadable older; do
  database=$work/$kind.db
  make_fixture "$kind" "$database" "$work"
  "$tool" --db "$database" metrics --textfile "$textfiles" ||
    fail "$kind: vekdb metrics --textfile failed"
  [ "$(ls -A "$textfiles")" = "vekdb.prom" ] || fail "$kind: the folder holds $(ls -A "$textfiles")"
  lint=$(promtool check metrics <"$textfiles/vekdb.prom" 2>&1) ||
    fail "$kind: promtool check metrics: $lint"
  [ -z "$lint" ] || fail "$kind: promtool check metrics: $lint"
  scraped=$(scrape) || fail "$kind: cannot scrape node_exporter"
  expect_lines "$kind" "$scraped" "node_textfile_scrape_error 0" \
    "vekdb_build_info{version=\"$("$tool" --version | cut -d' ' -f2)\"} 1"
  case $kind in
    healthy)
      expect_lines "$kind" "$scraped" "vekdb_up 1" \
        "vekdb_database_info{layout=\"2\",path=\"$database\"} 1" \
        'vekdb_product_installed{family="64Bit",sap_code="APP",top_level="true",version="1.0"} 1' \
        'vekdb_product_installed{family="64Bit",sap_code="LIB",top_level="false",version="2.0"} 1' \
        'vekdb_products{kind="installed"} 2' 'vekdb_products{kind="top_level"} 1' \
        'vekdb_products{kind="orphan"} 0' 'vekdb_check_problems{kind="integrity"} 0' \
        'vekdb_check_problems{kind="unreachable"} 0' \
        'vekdb_last_action_timestamp_seconds 1.7818008e+09'
      ;;
    problems)
      expect_lines "$kind" "$scraped" "vekdb_up 1" \
        'vekdb_product_installed{family="64Bit",sap_code="Q\"T",top_level="true",version="1.0"} 1' \
        'vekdb_product_installed{family="64Bit",sap_code="BACK\\SLASH",top_level="true",version="1.0"} 1' \
        'vekdb_product_installed{family="64Bit",sap_code="NEW\nLINE",top_level="true",version="1.0"} 1' \
        'vekdb_check_problems{kind="dangling-reference"} 1' \
        'vekdb_check_problems{kind="unreachable"} 2' 'vekdb_products{kind="orphan"} 2'
      ;;
    older)
      # Read through an up-to-date copy, with the layout the file records.
      expect_lines "$kind" "$scraped" "vekdb_up 1" \
        "vekdb_database_info{layout=\"1\",path=\"$database\"} 1" \
        'vekdb_check_problems{kind="older-layout"} 1'
      ;;
    unreadable)
      expect_lines "$kind" "$scraped" "vekdb_up 0"
      grep -q '^vekdb_error_info{message=".*",reason="[a-z ]*"} 1$' <<<"$scraped" ||
        fail "$kind: no vekdb_error_info with its reason"
      expect_no_series "$kind" "$scraped" "vekdb_product_installed"
      expect_no_series "$kind" "$scraped" "vekdb_check_problems"
      ;;
  esac
  say "$kind: $(grep -c '^vekdb_' <<<"$scraped") vekdb series, node_textfile_scrape_error 0"
done
say "passed"
