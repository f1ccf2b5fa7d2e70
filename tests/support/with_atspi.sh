#!/bin/sh
# Runs a command on a virtual X display with its own session bus and the
# accessibility bus, so Qt's AT-SPI bridge is on: what a screen reader would
# be told reaches the process's accessibility update handler.
set -eu
launcher=/usr/libexec/at-spi-bus-launcher
exec dbus-run-session -- sh -c '
  "$0" --launch-immediately &
  bus=$!
  trap "kill $bus 2>/dev/null || true" EXIT
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none xvfb-run -a "$@"
' "$launcher" "$@"
