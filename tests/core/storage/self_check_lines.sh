#!/usr/bin/env bash
# The storage self-check as a user runs it: the runner program prints one
# line and exits 0 or 1, without a display. Needs a Secret Service
# (run_with_keyring.sh).
#   self_check_lines.sh PATH/TO/tessaly-demo
set -uo pipefail
demo="$1"
failures=0

# expect CODE LINE MODE [VALUE]
expect() {
  local want_code="$1" want_line="$2" mode="$3"
  local out code
  if [ $# -ge 4 ]; then
    out="$(env -u QT_QPA_PLATFORM QK_STORAGE_SELFCHECK="$mode" QK_STORAGE_SELFCHECK_VALUE="$4" "$demo")"
  else
    out="$(env -u QT_QPA_PLATFORM -u QK_STORAGE_SELFCHECK_VALUE QK_STORAGE_SELFCHECK="$mode" "$demo")"
  fi
  code=$?
  if [ "$out" != "$want_line" ] || [ "$code" != "$want_code" ]; then
    echo "FAIL: mode '$mode' ${4:+value '$4' }printed '$out' (exit $code), expected '$want_line' (exit $want_code)"
    failures=$((failures + 1))
  else
    echo "ok: mode '$mode' ${4:+value '$4' }-> $out (exit $code)"
  fi
}

no_marker="no marker found: what the last launch wrote did not survive"

expect 0 "storage-selfcheck write: ok" write a1
expect 0 "storage-selfcheck read: ok" read a1
expect 0 "storage-selfcheck read: ok" " read " a1
expect 1 "storage-selfcheck read: FAILED: $no_marker" read a2
expect 0 "storage-selfcheck clear: ok" clear a1
expect 1 "storage-selfcheck read: FAILED: $no_marker" read a1
expect 0 "storage-selfcheck clear: ok" clear a1

# Without a value: the default marker under the bare key.
expect 0 "storage-selfcheck write: ok" write
expect 0 "storage-selfcheck read: ok" read
expect 1 "storage-selfcheck read: FAILED: $no_marker" read a1
expect 0 "storage-selfcheck clear: ok" clear
expect 1 "storage-selfcheck read: FAILED: $no_marker" read

[ "$failures" -eq 0 ]
