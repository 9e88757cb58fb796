#!/usr/bin/env bash
# velmo-host editor --screenshot renders the whole panel off-screen, no display needed: 789 x 217
# pixels at screen scale 1, 1578 x 434 at 2, and a state file's editor scale multiplies in.
# Usage: editor_screenshot.sh VELMO_HOST MODULE
set -euo pipefail
host=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A PNG's width and height, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }

"$host" editor --module "$module" --screenshot "$work/one.png" --scale 1 >/dev/null || fail "scale 1"
[ "$(png_size "$work/one.png")" = "789x217" ] || fail "scale 1 gave $(png_size "$work/one.png")"
"$host" editor --module "$module" --screenshot "$work/two.png" --scale 2 -p "Output=6" >/dev/null || fail "scale 2"
[ "$(png_size "$work/two.png")" = "1578x434" ] || fail "scale 2 gave $(png_size "$work/two.png")"

# A saved editor scale of 0.5: 789, 217, 0.5 and the 13 parameter values (Bypass 1).
{
  printf '\x15\x03\x00\x00\xd9\x00\x00\x00\x00\x00\x00\x3f'
  head -c 96 /dev/zero
  printf '\x00\x00\x00\x00\x00\x00\xf0\x3f'
} >"$work/state.bin"
"$host" editor --module "$module" --state "$work/state.bin" --screenshot "$work/half.png" >/dev/null ||
  fail "state"
[ "$(png_size "$work/half.png")" = "395x109" ] || fail "half scale gave $(png_size "$work/half.png")"
cmp -s "$work/state.bin" <(
  printf '\x15\x03\x00\x00\xd9\x00\x00\x00\x00\x00\x00\x3f'
  head -c 96 /dev/zero
  printf '\x00\x00\x00\x00\x00\x00\xf0\x3f'
) || fail "a screenshot saved the state"

"$host" editor --module "$module" --scale 9 --screenshot "$work/x.png" 2>/dev/null && fail "--scale 9 accepted"
echo "1 passed, 0 failed"
