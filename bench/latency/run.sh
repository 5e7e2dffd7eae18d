#!/usr/bin/env bash
# Latency of orvctl's commands 50 ms (RTT_MS) from the service, over TLS, next to curl sending the
# same requests in one process; everything runs on 127.0.0.1 (see run.py). Goals: every command
# within 1.15x its physical minimum, never slower than curl, one TCP connection per run.
#   bench/latency/run.sh [RTT_MS] [RUNS] [ORVCTL_BINARY [--bind-ca]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
rtt="${1:-50}"
runs="${2:-3}"
binary="${3:-$build/orvctl}"
[ -x "$binary" ] || "$root/scripts/dev" build
exec python3 "$here/run.py" "$binary" --rtt-ms "$rtt" --runs "$runs" "${@:4}"
