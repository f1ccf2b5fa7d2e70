#!/usr/bin/env bash
# The storage self-check with no Secret Service at all (no session bus, no
# display): each mode prints its FAILED line and exits 1, at once.
#   self_check_without_bus.sh PATH/TO/tessaly-demo
set -uo pipefail
demo="$1"
failures=0
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT

for mode in write read clear; do
  out="$(env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
           XDG_RUNTIME_DIR="$runtime" QK_STORAGE_SELFCHECK="$mode" QK_STORAGE_SELFCHECK_VALUE=a1 \
           timeout 20 "$demo")"
  code=$?
  case "$out" in
    "storage-selfcheck $mode: FAILED: PlatformException("*", details: null)")
      if [ "$code" = 1 ]; then
        echo "ok: $out (exit $code)"
        continue
      fi ;;
  esac
  echo "FAIL: mode '$mode' printed '$out' (exit $code)"
  failures=$((failures + 1))
done

[ "$failures" -eq 0 ]
