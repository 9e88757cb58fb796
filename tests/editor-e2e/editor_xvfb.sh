#!/usr/bin/env bash
# The editor in a real window under its own Xvfb: drag the Output knob up by its height, click
# the bypass switch, close the window with Escape, and check the state saved on close.
# Usage: editor_xvfb.sh VELMO_HOST MODULE
set -euo pipefail
host=$1
module=$2

source "$(dirname "$0")/editor_session.sh"

start_xvfb "$work" || fail "no X display"

"$host" editor --module "$module" --state "$work/state.bin" --timeout 60 >"$work/host.log" 2>&1 &
host_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Velmo$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$host_pid" 2>/dev/null || fail "velmo-host ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no window named Velmo"
sleep 0.5  # the editor's first frames

# The Output knob's centre is (705, 122); 72 units up is a quarter of its range: 0 dB -> 7.5 dB.
xdotool mousemove --window "$window" 705 122
sleep 0.1
xdotool mousedown 1
for _ in $(seq 8); do
  xdotool mousemove_relative -- 0 -9
  sleep 0.05
done
xdotool mouseup 1
sleep 0.2
# The bypass switch at (80, 31): 1 -> 0.
xdotool mousemove --window "$window" 80 31 click 1
sleep 0.3
xdotool key --window "$window" Escape || true  # the window may go before xdotool is done with it

for _ in $(seq 100); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$host_pid" 2>/dev/null && fail "velmo-host did not close its window"
wait "$host_pid" || fail "velmo-host exited with $?"
host_pid=""

[ -f "$work/state.bin" ] || fail "no state saved"
size=$(stat -c %s "$work/state.bin")
[ "$size" -eq 116 ] || fail "state has $size bytes, not 116"
hex() { od -An -tx1 -j "$1" -N "$2" "$work/state.bin" | tr -d ' \n'; }
# 789, 217, 1.0: the editor closed at its designed size.
[ "$(hex 0 12)" = "15030000d90000000000803f" ] || fail "editor size record $(hex 0 12)"
# Output (parameter 4, offset 44) 7.5 dB; Bypass (parameter 12, offset 108) 0.
[ "$(hex 44 8)" = "0000000000001e40" ] || fail "Output is $(hex 44 8), not 7.5"
[ "$(hex 108 8)" = "0000000000000000" ] || fail "Bypass is $(hex 108 8), not 0"
echo "1 passed, 0 failed"
