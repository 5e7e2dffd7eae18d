#!/usr/bin/env bash
# `orvctl job` uploading one binary (1 GiB by default) to a local server, next to `curl -F`
# sending the same file to the same server. Goals: peak RSS under 32 MiB, wall time at most 1.2x
# curl's. Prints wall time and peak RSS of each; the big file is removed afterwards.
#   bench/job/run.sh [SIZE_MIB]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
size_mib="${1:-1024}"

[ -x "$build/orvctl" ] || "$root/scripts/dev" build

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dd if=/dev/urandom of="$work/fw.bin" bs=1M count="$size_mib" status=none

python3 "$here/server.py" > "$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(head -n1 "$work/port")"
api="http://127.0.0.1:$port"

mkdir -p "$work/home/.config/orvctl"
printf '{"access_token":"","refresh_token":"","user_token":"bench","user_org":"Bench","api_url":"%s"}' \
  "$api" > "$work/home/.config/orvctl/auth"

# Warm the page cache so that neither run pays for the first read from disk.
cat "$work/fw.bin" > /dev/null

measure() {  # label, command...
  local label="$1"; shift
  /usr/bin/time -v -o "$work/time" "$@" > "$work/out" 2>&1 < /dev/null
  local wall rss
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")"
  rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")"
  printf '%-8s wall %s  peak RSS %.1f MiB\n' "$label" "$wall" "$(echo "$rss / 1024" | bc -l)"
}

echo "upload of ${size_mib} MiB to $api"
measure orvctl env HOME="$work/home" NO_COLOR=1 "$build/orvctl" job "Binary=$work/fw.bin"
grep -q "Successfully started" "$work/out" || { cat "$work/out"; exit 1; }
measure curl curl -sS -o /dev/null -H "Authorization: bench" -F "Binary=@$work/fw.bin" \
  "$api/v0/binaries/01ARZ3NDEKTSV4RRFFQ69G5P00"
