#!/usr/bin/env bash
# The validator's checks that need an X display, under their own Xvfb: the editor opened in X11
# windows, windows that do not exist, the host's X error handler through loads and unloads, and an
# editor object initialised again while its X11 window is open.
# Usage: validate_xvfb.sh VELMO_VALIDATE MODULE
set -euo pipefail
validate=$1
module=$2

work=$(mktemp -d)
source "$(dirname "$0")/../support/xvfb.sh"
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" || { echo "FAIL: no X display" >&2; exit 1; }

"$validate" --module "$module" --check x-errors,view-refusals,editor-reinit
