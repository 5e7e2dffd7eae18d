#!/usr/bin/env bash
# Latency of orvctl's commands 50 ms (RTT_MS) from the service, over TLS, next to curl sending the
# same requests in one process; everything runs on 127.0.0.1 (see run.py). Each command runs with
# a stored login and with ORVCTL_TOKEN and ORVCTL_API (the CI path). Given two binaries, a before
# and an after, both are measured against the same stand-in and shown side by side. Goals: every
# command within 1.15x its physical minimum on both paths, never slower than curl, one TCP
# connection per run.
#   bench/latency/run.sh [RTT_MS] [RUNS] [BINARY [AFTER_BINARY]] [--bind-ca]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
rtt="${1:-50}"
runs="${2:-3}"
shift $(($# < 2 ? $# : 2))
binaries=()
flags=()
for arg in "$@"; do
  case "$arg" in
    --*) flags+=("$arg") ;;
    *) binaries+=("$arg") ;;
  esac
done
if [ ${#binaries[@]} -eq 0 ]; then
  binaries=("$build/orvctl")
  [ -x "$build/orvctl" ] || "$root/scripts/dev" build
fi
exec python3 "$here/run.py" "${binaries[@]}" --rtt-ms "$rtt" --runs "$runs" "${flags[@]}"
