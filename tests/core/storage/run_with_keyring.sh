#!/usr/bin/env bash
# Runs a command against a real Secret Service: a private session bus with a
# gnome-keyring unlocked by a throw-away password, in a throw-away HOME (with a
# missing HOME every keyring call hangs; without a bus every call fails).
#   run_with_keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${QK_KEYRING_SESSION:-}" ]; then
  for tool in dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "run_with_keyring: $tool is missing" >&2; exit 1; }
  done
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' EXIT
  rc=0
  QK_KEYRING_SESSION=1 HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    dbus-run-session -- bash "$0" "$@" || rc=$?
  exit "$rc"
fi

# Inside the private bus: no display, so nothing can prompt for a password.
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
exec "$@"
