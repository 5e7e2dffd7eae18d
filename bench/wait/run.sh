#!/usr/bin/env bash
# Waiting for the lab with polls of a large listing: a local stand-in service (server.py) answers
# a workflow listing of about SIZE_MB (20 by default) full of logs and pictures, and the request
# being followed passes on the POLLS-th poll (50). Measures the peak RSS of
#  - `orvctl job --wait --interval 0.1s` posting a job and following it, once the command has
#    its --wait flag;
#  - orvctl_bench_wait, the same baseline read, post and follower over the same HTTP client,
#    which prints its resident memory after polls 1, 10, 25 and 50.
# Goal: the peak stays under 4x the listing's size and does not grow with the polls.
#   bench/wait/run.sh [SIZE_MB] [POLLS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
size_mb="${1:-20}"
polls="${2:-50}"

[ -x "$build/orvctl" ] || "$root/scripts/dev" build
[ -x "$build/orvctl_bench_wait" ] || cmake --build "$build" --target orvctl_bench_wait >&2

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start: a fresh server (its state counts the polls since the post).
start() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  python3 "$here/server.py" "$size_mb" "$polls" > "$work/port" &
  server_pid=$!
  for _ in $(seq 600); do [ "$(wc -l < "$work/port")" -ge 2 ] && break; sleep 0.1; done
}

start
size="$(sed -n 2p "$work/port")"
api="http://127.0.0.1:$(sed -n 1p "$work/port")"
echo "listing: $(python3 -c "print(f'{$size / 1e6:.1f}')") MB, the request passes on poll $polls"

/usr/bin/time -f '%M %e' -o "$work/time" "$build/orvctl_bench_wait" "$api" 0.1s \
  > "$work/out" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
grep '^after poll' "$work/err" | sed 's/^/  /'
read -r kib seconds < "$work/time"
python3 - "$size" "$kib" "$seconds" "$(cat "$work/out")" <<'PY'
import sys
size, kib, seconds, line = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
print(f"follower: {line}")
print(f"follower: peak RSS {kib / 1024:.1f} MiB = {kib * 1024 / size:.1f}x the listing, "
      f"{seconds:.1f} s (goal: under 4x)")
PY

if "$build/orvctl" job --help 2>/dev/null | grep -q -- '--wait'; then
  start
  api="http://127.0.0.1:$(sed -n 1p "$work/port")"
  mkdir -p "$work/home/.config/orvctl" "$work/repo"
  printf '{"access_token":"","refresh_token":"","user_token":"bench","user_org":"Bench","api_url":"%s"}' \
    "$api" > "$work/home/.config/orvctl/auth"
  (cd "$work/repo" && HOME="$work/home" NO_COLOR=1 /usr/bin/time -f '%M %e' -o "$work/time" \
    "$build/orvctl" job -w wait -p bench/fw.git --wait --interval 0.1s \
    Binary=orvctl://bench/fw.bin > "$work/out" 2>&1 < /dev/null) \
    || { cat "$work/out" >&2; exit 1; }
  read -r kib seconds < "$work/time"
  python3 -c "print(f'orvctl job --wait: peak RSS {$kib / 1024:.1f} MiB = {$kib * 1024 / $size:.1f}x the listing, {$seconds:.1f} s (goal: under 4x)')"
else
  echo "orvctl job --wait: not built yet (no --wait flag); the follower's figures stand in"
fi
