#!/usr/bin/env bash
# `orvctl secrets get -w last` reading a workflow listing of 100,000 small projects (about
# 9.8 MB) from a local server, next to the same command reading a listing of one project. Goal:
# the peak RSS the large answer adds stays under 4x its size. Prints the peak RSS of both runs,
# their difference and its ratio to the answer's size (the median of RUNS runs).
#   bench/listing/run.sh [COUNT] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
count="${1:-100000}"
runs="${2:-3}"

[ -x "$build/orvctl" ] || "$root/scripts/dev" build

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME COUNT: a server for a listing of COUNT projects, with a home logged in to it.
start() {
  python3 "$here/server.py" "$2" > "$work/$1.port" &
  pids+=($!)
  for _ in $(seq 300); do [ "$(wc -l < "$work/$1.port")" -ge 2 ] && break; sleep 0.1; done
  mkdir -p "$work/$1/.config/orvctl"
  printf '{"access_token":"","refresh_token":"","user_token":"bench","user_org":"Bench","api_url":"http://127.0.0.1:%s"}' \
    "$(sed -n 1p "$work/$1.port")" > "$work/$1/.config/orvctl/auth"
}
start small 1
start large "$count"
size="$(sed -n 2p "$work/large.port")"

# peak NAME: the median peak RSS (KiB) of `secrets get -w last` against server NAME.
peak() {
  local values=()
  for _ in $(seq "$runs"); do
    HOME="$work/$1" NO_COLOR=1 /usr/bin/time -f '%M' -o "$work/rss" \
      "$build/orvctl" secrets get -w last > "$work/out" 2>&1 < /dev/null
    grep -q '^0. KEY$' "$work/out" || { echo "the run failed:" >&2; cat "$work/out" >&2; exit 1; }
    values+=("$(tail -n1 "$work/rss")")
  done
  printf '%s\n' "${values[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
small_kib="$(peak small)"
large_kib="$(peak large)"
python3 - "$size" "$small_kib" "$large_kib" <<'PY'
import sys
size, small, large = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
added = (large - small) * 1024
print(f"answer: {size / 1e6:.1f} MB")
print(f"peak RSS, one-project listing: {small / 1024:.1f} MiB")
print(f"peak RSS, large listing:       {large / 1024:.1f} MiB")
print(f"added by the large answer:     {added / 2**20:.1f} MiB = {added / size:.1f}x its size (goal: under 4x)")
PY
