#!/usr/bin/env bash
# Start-up time: `orvctl version` outside any repository and without a login, next to
# `git --version`. Goal: at most 2x git. Needs hyperfine (installed when missing, as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/dev" build
if ! command -v hyperfine >/dev/null; then
  apt-get install -y -qq hyperfine >/dev/null
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export HOME="$scratch" NO_COLOR=1
hyperfine --warmup 20 --runs 300 -N --export-json "$scratch/result.json" \
  "$root/build/orvctl version" "git --version"
python3 - "$scratch/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
orv, git = r[0]["mean"], r[1]["mean"]
print(f"orvctl version: {orv*1000:.2f} ms, git --version: {git*1000:.2f} ms, ratio {orv/git:.2f} (goal <= 2)")
PY
