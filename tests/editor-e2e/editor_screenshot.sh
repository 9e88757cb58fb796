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

# A stored size whose width, height and scale disagree is drawn as the stored scale of the editor's
# own size: the same picture as a state of 789 x 217 at that scale.
state_of() { # width height scale-bytes
  {
    printf "$(printf '\\x%02x\\x%02x\\x00\\x00' $(($1 & 255)) $(($1 >> 8)))"
    printf "$(printf '\\x%02x\\x%02x\\x00\\x00' $(($2 & 255)) $(($2 >> 8)))"
    printf "$3"
    head -c 104 /dev/zero
  } >"$work/$4.bin"
}
for case in "1578 434 \x00\x00\x00\x40 1578x434" "394 108 \x00\x00\x00\x3f 395x109"; do
  set -- $case
  state_of "$1" "$2" "$3" odd
  state_of 789 217 "$3" even
  "$host" editor --module "$module" --state "$work/odd.bin" --screenshot "$work/odd.png" >/dev/null ||
    fail "state $1 x $2"
  "$host" editor --module "$module" --state "$work/even.bin" --screenshot "$work/even.png" >/dev/null ||
    fail "state 789 x 217"
  [ "$(png_size "$work/odd.png")" = "$4" ] || fail "state $1 x $2 gave $(png_size "$work/odd.png"), not $4"
  cmp -s "$work/odd.png" "$work/even.png" || fail "state $1 x $2 is not drawn as 789 x 217 at its scale"
done

"$host" editor --module "$module" --scale 9 --screenshot "$work/x.png" 2>/dev/null && fail "--scale 9 accepted"
echo "1 passed, 0 failed"
