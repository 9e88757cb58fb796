#!/usr/bin/env bash
# The editor in a real window under its own Xvfb, ended by each signal that stops a render: every one
# closes the window and saves the session's state, and leaves no temporary file.
# Usage: editor_signals_xvfb.sh VELMO_HOST MODULE
set -euo pipefail
# Job control: a background job of a script without it starts with INT and QUIT ignored, which
# velmo-host, as any program, leaves ignored.
set -m
host=$1
module=$2

source "$(dirname "$0")/editor_session.sh"

start_xvfb "$work" || fail "no X display"
mkdir "$work/states"

for signal in INT TERM HUP PIPE USR1 USR2 ALRM QUIT XFSZ; do
  state="$work/states/$signal.bin"
  # Output at 3 dB: a state that differs from a fresh instance's.
  "$host" editor --module "$module" --state "$state" -p "Output=3" --timeout 60 >"$work/host.log" 2>&1 &
  host_pid=$!
  # The window is open once velmo-host says so; the state is checked before.
  for _ in $(seq 100); do
    grep -q "editor: open in window" "$work/host.log" && break
    kill -0 "$host_pid" 2>/dev/null || fail "$signal: velmo-host ended before its window opened"
    sleep 0.1
  done
  grep -q "editor: open in window" "$work/host.log" || fail "$signal: no window"
  kill -s "$signal" "$host_pid"
  # At once, long before --timeout would close the window.
  for _ in $(seq 100); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$host_pid" 2>/dev/null && fail "$signal: the window did not close"
  status=0
  wait "$host_pid" || status=$?
  host_pid=""
  [ "$status" -eq 0 ] || fail "$signal: velmo-host exited with $status"
  grep -q "state: saved to $state (116 bytes)" "$work/host.log" || fail "$signal: the state was not said saved"
  [ -f "$state" ] || fail "$signal: no state saved"
  # Output (parameter 4, offset 44) is 3.0.
  output=$(od -An -tx1 -j 44 -N 8 "$state" | tr -d ' \n')
  [ "$output" = "0000000000000840" ] || fail "$signal: Output is $output, not 3"
done

left=$(ls -A "$work/states" | sort | tr '\n' ' ')
[ "$left" = "ALRM.bin HUP.bin INT.bin PIPE.bin QUIT.bin TERM.bin USR1.bin USR2.bin XFSZ.bin " ] ||
  fail "the states folder holds: $left"
echo "9 passed, 0 failed"
