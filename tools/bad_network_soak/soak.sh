#!/usr/bin/env bash
# The bad-network soak: the terminal (qk-soak-terminal, the whole program
# offscreen) and the local test gateway in network namespaces of their own,
# joined by two tap devices on two vde switches with a wirefilter between
# them for delay and jitter, and nftables in each namespace for loss and
# partitions. The terminal places a one-click market order every few
# seconds the whole time while the gateway's dealer is told to hold some;
# at the end every order is checked against the gateway's ledger (executed
# exactly once) and the figures are printed.
#
#   sudo bash tools/bad_network_soak/soak.sh [build-dir]
#
# QK_SOAK_SECONDS (600), QK_SOAK_DELAY_MS (150 each way), QK_SOAK_JITTER_MS
# (50 each way), QK_SOAK_LOSS_PCT (2, each way), QK_SOAK_PARTITIONS ("120:20
# 360:20": start second and length of each partition), QK_SOAK_EVERY_MS
# (3000), QK_SOAK_OUT (a new temporary folder).
# Needs root and a kernel that lets it make network namespaces and tap
# devices; installs iproute2, nftables, vde-switch and vde-wirefilter when
# missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR="${1:-${QK_BUILD_DIR:-build}}"
SECONDS_TOTAL="${QK_SOAK_SECONDS:-600}"
DELAY="${QK_SOAK_DELAY_MS:-150}"
JITTER="${QK_SOAK_JITTER_MS:-50}"
LOSS="${QK_SOAK_LOSS_PCT:-2}"
PARTITIONS="${QK_SOAK_PARTITIONS:-120:20 360:20}"
EVERY="${QK_SOAK_EVERY_MS:-3000}"
OUT="${QK_SOAK_OUT:-$(mktemp -d -t qk-soak.XXXXXX)}"
TERM_NS=qksoak-term
GW_NS=qksoak-gw

fail() {
  echo "soak: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || fail "needs root (network namespaces, tap devices, nftables)"
if ! command -v nft > /dev/null || ! command -v vde_switch > /dev/null || ! command -v wirefilter > /dev/null; then
  echo "soak: installing iproute2 nftables vde-switch vde-wirefilter"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    iproute2 nftables vde-switch vde-wirefilter > /dev/null || true
fi
for tool in ip nft vde_switch wirefilter; do
  command -v "$tool" > /dev/null || fail "$tool is missing (Debian packages iproute2 nftables vde-switch vde-wirefilter)"
done
GATEWAY="$BUILD_DIR/tools/test_gateway/qk-test-gateway"
TERMINAL="$BUILD_DIR/tools/bad_network_soak/qk-soak-terminal"
[ -x "$GATEWAY" ] && [ -x "$TERMINAL" ] || fail "build qk-test-gateway and qk-soak-terminal in $BUILD_DIR first"
url="$(sed -n 's/^QK_GATEWAY_URL:STRING=//p' "$BUILD_DIR/CMakeCache.txt")"
PORT="$(printf '%s\n' "$url" | sed -n 's|^wss://127\.0\.0\.1:\([0-9]*\)/\{0,1\}.*$|\1|p')"
[ -n "$PORT" ] || fail "this build talks to $url, not to a local test gateway"

mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  ip netns del "$TERM_NS" 2> /dev/null || true
  ip netns del "$GW_NS" 2> /dev/null || true
  rm -rf "$OUT/switch-term" "$OUT/switch-gw" "$OUT/wirefilter.mgmt"
}
trap cleanup EXIT

# Two namespaces, each with a tap device on a switch of its own.
ip netns add "$TERM_NS" || fail "cannot make network namespaces here"
ip netns add "$GW_NS"
ip netns exec "$TERM_NS" vde_switch -t soak0 -s "$OUT/switch-term" -d -p "$OUT/switch-term.pid" \
  || fail "vde_switch could not start with a tap device (is /dev/net/tun there?)"
ip netns exec "$GW_NS" vde_switch -t soak1 -s "$OUT/switch-gw" -d -p "$OUT/switch-gw.pid" \
  || fail "vde_switch could not start with a tap device"
for _ in $(seq 1 50); do
  [ -s "$OUT/switch-term.pid" ] && [ -s "$OUT/switch-gw.pid" ] && [ -S "$OUT/switch-term/ctl" ] && [ -S "$OUT/switch-gw/ctl" ] && break
  sleep 0.1
done
pids+=("$(cat "$OUT/switch-term.pid")" "$(cat "$OUT/switch-gw.pid")")
ip netns exec "$TERM_NS" ip link show soak0 > /dev/null 2>&1 || fail "vde_switch could not make a tap device (is /dev/net/tun there?)"
# Delay and jitter each way between the switches.
wirefilter -v "$OUT/switch-term:$OUT/switch-gw" -d "$DELAY+$JITTER" -M "$OUT/wirefilter.mgmt" \
  --daemon --pidfile "$OUT/wirefilter.pid" || fail "wirefilter could not join the switches"
for _ in $(seq 1 50); do
  [ -s "$OUT/wirefilter.pid" ] && break
  sleep 0.1
done
pids+=("$(cat "$OUT/wirefilter.pid")")

ip netns exec "$TERM_NS" sh -c "ip link set lo up && ip addr add 10.77.0.1/24 dev soak0 && ip link set soak0 up"
ip netns exec "$GW_NS" sh -c "ip link set lo up && ip addr add 10.77.0.2/24 dev soak1 && ip link set soak1 up"
# The terminal talks to 127.0.0.1:PORT as its build says; in its namespace
# that address is carried over the link to the gateway's namespace, where
# the gateway listens on 127.0.0.1.
ip netns exec "$TERM_NS" sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.soak0.route_localnet=1
ip netns exec "$GW_NS" sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.soak1.route_localnet=1
ip netns exec "$TERM_NS" nft -f - << EOF
table ip qksoak_nat {
  chain out { type nat hook output priority -100; ip daddr 127.0.0.1 tcp dport $PORT dnat to 10.77.0.2:$PORT; }
  chain post { type nat hook postrouting priority 100; oifname "soak0" masquerade; }
}
EOF
ip netns exec "$GW_NS" nft -f - << EOF
table ip qksoak_nat {
  chain pre { type nat hook prerouting priority -100; ip daddr 10.77.0.2 tcp dport $PORT dnat to 127.0.0.1:$PORT; }
}
EOF
# Loss, each way: what arrives on the tap is dropped at random.
for ns in "$TERM_NS:soak0" "$GW_NS:soak1"; do
  ip netns exec "${ns%%:*}" nft -f - << EOF
table inet qksoak_loss {
  chain in { type filter hook input priority 0; iifname "${ns##*:}" numgen random mod 100 < $LOSS drop; }
}
EOF
done

# The gateway with its dealer commands and its ledger.
: > "$OUT/commands"
: > "$OUT/ledger.tsv"
ip netns exec "$GW_NS" "$GATEWAY" --commands "$OUT/commands" --ledger "$OUT/ledger.tsv" "$PORT" \
  > "$OUT/gateway.log" 2>&1 < /dev/null &
gateway=$!
pids+=($gateway)
for _ in $(seq 1 100); do
  grep -q "listening on" "$OUT/gateway.log" && break
  kill -0 "$gateway" 2> /dev/null || fail "the gateway did not start: $(cat "$OUT/gateway.log")"
  sleep 0.1
done

: > "$OUT/links.txt"
echo "soak: ${SECONDS_TOTAL} s, ${DELAY}±${JITTER} ms each way, ${LOSS} % loss each way, partitions $PARTITIONS; records in $OUT"
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ip netns exec "$TERM_NS" "$TERMINAL" --out "$OUT" \
  --seconds "$SECONDS_TOTAL" --every "$EVERY" --ledger "$OUT/ledger.tsv" --links "$OUT/links.txt" \
  > "$OUT/terminal.log" 2>&1 < /dev/null &
terminal=$!
pids+=($terminal)

now_ms() { date +%s%3N; }
cut_link() {
  for ns in "$TERM_NS:soak0" "$GW_NS:soak1"; do
    ip netns exec "${ns%%:*}" nft -f - << EOF
table inet qksoak_cut {
  chain in { type filter hook input priority -10; iifname "${ns##*:}" drop; }
  chain out { type filter hook output priority -10; oifname "${ns##*:}" drop; }
}
EOF
  done
}
mend_link() {
  ip netns exec "$TERM_NS" nft delete table inet qksoak_cut
  ip netns exec "$GW_NS" nft delete table inet qksoak_cut
}

start=$(date +%s)
# The dealer holds an order now and then (it decides within 3 s).
(
  while kill -0 "$terminal" 2> /dev/null; do
    sleep 45
    echo "hold 3" >> "$OUT/commands"
  done
) &
pids+=($!)
for p in $PARTITIONS; do
  at="${p%%:*}"
  length="${p##*:}"
  while [ $(($(date +%s) - start)) -lt "$at" ]; do
    kill -0 "$terminal" 2> /dev/null || break 2
    sleep 0.5
  done
  down=$(now_ms)
  cut_link
  echo "soak: link cut at $((down / 1000 - start)) s for $length s"
  sleep "$length"
  mend_link
  echo "$down $(now_ms)" >> "$OUT/links.txt"
done
status=0
wait "$terminal" || status=$?
grep -E '^(soak|orders|stored|executed|settled|confirmed|resent|longest|connection losses|shown)' "$OUT/terminal.log" || true
echo "soak: records in $OUT (exit $status)"
exit "$status"
