#!/usr/bin/env bash
# `orvctl sync -f` of a workspace with COUNT small YAML files and one BIG_MIB MiB YAML file to a
# local stand-in service, next to curl sending the same files as -F parts to the same server.
# Goals: peak RSS under 32 MiB whatever the size; wall time at most 1.2x curl.
#   bench/sync/run.sh [COUNT] [BIG_MIB] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
count="${1:-2000}"
big_mib="${2:-256}"
runs="${3:-3}"
out="$(mktemp -d)"
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$out"' EXIT

work="$out/work"
export HOME="$out/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
mkdir -p "$HOME" "$work/.orvane/workflows/big/tests"
git -C "$work" init -q -b main
git -C "$work" remote add origin https://github.com/bench/fw.git
for i in $(seq -w 1 "$count"); do
  d="$work/.orvane/workflows/wf$((10#$i % 20))/tests"
  mkdir -p "$d"
  printf 'name: test %s\nsteps:\n  - cmd: echo %s\n' "$i" "$i" > "$d/t$i.yaml"
done
head -c "$((big_mib * 1024 * 1024))" < <(yes 'key: a value of a large document') \
  > "$work/.orvane/workflows/big/tests/big.yaml"
# Let the files age past the index's time stamp, so that the clean check needs no rehash.
sleep 2
git -C "$work" add -A
git -C "$work" -c user.name=b -c user.email=b@example.com commit -q -m "bench workspace"

exec {server_out}< <(python3 "$here/server.py" 2>/dev/null)
server_pid=$!
read -r port <&"$server_out"
mkdir -p "$HOME/.config/orvctl"
printf '{"access_token":"","refresh_token":"","user_token":"bench","user_org":"Bench","api_url":"http://127.0.0.1:%s"}' \
  "$port" > "$HOME/.config/orvctl/auth"

parts=()
while IFS= read -r -d '' f; do
  rel="${f#"$work/.orvane/"}"
  parts+=(-F "files=@$f;filename=$rel;type=application/octet-stream")
done < <(cd "$work" && find "$PWD/.orvane" -name '*.yaml' -print0 | sort -z)

measure() {  # label command...: prints wall seconds and peak RSS in KiB
  local label="$1"; shift
  for _ in $(seq 1 "$runs"); do
    /usr/bin/time -f "%e %M" -o "$out/time" "$@" < "$out/yes" > "$out/stdout" 2>"$out/err" \
      || { cat "$out/stdout" "$out/err"; exit 1; }
    read -r wall rss < "$out/time"
    printf '%-8s wall %6.2f s  peak RSS %7d KiB\n' "$label" "$wall" "$rss"
  done
}

echo y > "$out/yes"
echo "workspace: $count small files + ${big_mib} MiB, $runs runs each"
cd "$work"
measure orvctl "$build/orvctl" sync -f
grep -q "Synchronization request sent." "$out/stdout" || { cat "$out/stdout"; exit 1; }
measure curl curl -sS --fail -H "Authorization: bench" \
  "${parts[@]}" "http://127.0.0.1:$port/v0/synchronization/01ARZ3NDEKTSV4RRFFQ69G5FA1"
