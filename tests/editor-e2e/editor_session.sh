# Sourced by the editor's Xvfb scripts: a scratch folder in $work, the Xvfb functions, and an exit
# that ends the velmo-host in $host_pid, if it still runs, then Xvfb, then removes the folder.
# fail MESSAGE prints the message and the host's log, and exits 1.
work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/host.log" ] && sed 's/^/  host: /' "$work/host.log" >&2
  exit 1
}
