#!/usr/bin/env bash
# `orvctl files add` of a 1 GiB file to a local server on 127.0.0.1 that reads the whole upload,
# next to curl sending the same two-part multipart body chunked over HTTP/1.1 to the same
# server. Goals: peak RSS under 32 MiB, wall time at most 1.2x curl, the progress line drawn at
# most about ten times a second (counted as "\r" on standard error). Needs curl and g++.
#   bench/files/run.sh [SIZE_MIB] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
size_mib="${1:-1024}"
runs="${2:-3}"

"$root/scripts/dev" build >/dev/null
scratch=$(mktemp -d)
sink_pid=
cleanup() {
  if [ -n "$sink_pid" ]; then kill "$sink_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

g++ -O2 -std=c++20 -o "$scratch/sink" "$here/sink.cc"
"$scratch/sink" "$scratch/port" 2>"$scratch/sink.log" &
sink_pid=$!
for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$scratch/port")"

# A working copy with a workspace and a login for the local server.
repo="$scratch/repo"
git init -q "$repo"
git -C "$repo" remote add origin https://example.invalid/fw.git
mkdir -p "$repo/.orvane" "$scratch/home/.config/orvctl"
printf '{"access_token":"","refresh_token":"","user_token":"bench-token","user_org":"Bench","api_url":"%s"}' \
  "$url" >"$scratch/home/.config/orvctl/auth"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$scratch/fw.bin"

export HOME="$scratch/home" NO_COLOR=1
measure() {  # name, stderr file, command...
  local name="$1" err="$2"
  shift 2
  /usr/bin/time -v -o "$scratch/time" "$@" </dev/null >"$scratch/out" 2>"$err"
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$scratch/time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$scratch/time")
  echo "$name $wall $rss"
}

results="$scratch/results"
: >"$results"
for run in $(seq "$runs"); do
  (cd "$repo" && measure orvctl "$scratch/orvctl.err" "$build/orvctl" files add fw "$scratch/fw.bin") >>"$results"
  grep -q "Successfully moved files to server" "$scratch/out" || { cat "$scratch/out"; exit 1; }
  printf 'orvctl_cr %s\n' "$(tr -cd '\r' <"$scratch/orvctl.err" | wc -c)" >>"$results"
  measure curl "$scratch/curl.err" curl -sS --http1.1 --noproxy '*' -o /dev/null \
    -H 'Authorization: bench-token' -H 'Transfer-Encoding: chunked' -H 'Expect:' \
    -F 'data={"name":"fw"}' -F "file=@$scratch/fw.bin;type=application/octet-stream" \
    "$url/v0/files" >>"$results"
done
echo "bytes received per request:"
grep -v "^GET" "$scratch/sink.log" | sort | uniq -c

python3 - "$results" "$size_mib" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
size = int(sys.argv[2])
orv = [(float(r[1]), int(r[2])) for r in rows if r[0] == "orvctl"]
curl = [(float(r[1]), int(r[2])) for r in rows if r[0] == "curl"]
crs = [int(r[1]) for r in rows if r[0] == "orvctl_cr"]
ow, cw = statistics.median(w for w, _ in orv), statistics.median(w for w, _ in curl)
orss, crss = max(m for _, m in orv), max(m for _, m in curl)
rate = max(c / w for c, (w, _) in zip(crs, orv))
print(f"{size} MiB upload, {len(orv)} runs each, medians:")
print(f"  orvctl files add: {ow:.2f} s wall, peak RSS {orss / 1024:.1f} MiB (goal < 32 MiB)")
print(f"  curl -F chunked:  {cw:.2f} s wall, peak RSS {crss / 1024:.1f} MiB")
print(f"  wall ratio orvctl/curl: {ow / cw:.2f} (goal <= 1.2)")
print(f"  progress drawings (\\r on stderr): {crs}, at most {rate:.1f} per second (goal about <= 10 + 2)")
PY
