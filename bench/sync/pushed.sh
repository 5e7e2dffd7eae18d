#!/usr/bin/env bash
# The pushed check on a generated history of COUNT commits, for a commit on top of the remote
# tip and for the tip itself, next to `git merge-base --is-ancestor` on the same repository
# (alone, and after a `git fetch` as the check fetches too). Goal: at most 2x.
#   bench/sync/pushed.sh [COUNT] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
count="${1:-100000}"
runs="${2:-3}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export HOME="$out/home" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
mkdir -p "$HOME"

cmake --build "$build" --target orvctl_bench_pushed >/dev/null

# A linear history, one small file changed per commit, written by fast-import.
git init -q --bare -b main "$out/origin.git"
python3 - "$count" <<'PY' | git -C "$out/origin.git" fast-import --quiet
import sys
count = int(sys.argv[1])
w = sys.stdout.write
for i in range(1, count + 1):
    data = f"commit {i}\n"
    msg = f"commit {i}\n"
    w(f"commit refs/heads/main\nmark :{i}\n")
    w(f"committer Bench <bench@example.com> {1700000000 + i} +0000\n")
    w(f"data {len(msg)}\n{msg}")
    if i > 1:
        w(f"from :{i - 1}\n")
    w(f"M 100644 inline file.txt\ndata {len(data)}\n{data}\n")
PY
git clone -q "$out/origin.git" "$out/work"
cd "$out/work"

time_cmd() {  # prints wall seconds of "$@"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

report() {
  local label="$1"
  for _ in $(seq 1 "$runs"); do
    local check merge fetch_merge
    check=$("$build/orvctl_bench_pushed" "$out/work")
    merge=$(time_cmd git merge-base --is-ancestor HEAD origin/main)
    fetch_merge=$(time_cmd sh -c 'git fetch -q origin && git merge-base --is-ancestor HEAD origin/main')
    printf '%-12s check: %-18s  merge-base: %.3f s  fetch+merge-base: %.3f s\n' \
      "$label" "$check" "$merge" "$fetch_merge"
  done
}

echo "history: $count commits, $runs runs each"
report tip
echo extra > extra.txt
git add extra.txt
git -c user.name=b -c user.email=b@example.com commit -q -m "on top"
report on-top
