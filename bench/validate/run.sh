#!/usr/bin/env bash
# `orvctl validate` over a generated workspace of 2,000 valid and invalid documents, next to
# ajv-cli 5 validating the same documents as JSON against the same schema set, and next to
# libyaml parsing the files into events and nothing else. Goal: at least 25x faster than ajv-cli,
# at most 1.5x the parse floor. Prints wall-clock and CPU-time ratios. Needs python3 and npm
# (ajv-cli is installed into bench/node_modules); without npm the ajv-cli figure is left out.
#   bench/validate/run.sh [COUNT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
count="${1:-2000}"
out="$root/bench/out/validate"

"$root/scripts/dev" build
cmake --build "$build" --target orvctl_bench_yaml_parse >/dev/null
ajv="$root/bench/node_modules/.bin/ajv"
if [ ! -x "$ajv" ] && command -v npm >/dev/null 2>&1; then
  npm install --prefix "$root/bench" --no-save --no-package-lock --silent ajv-cli@5 >/dev/null || true
fi

rm -rf "$out"
python3 "$here/generate.py" "$out" "$count"

# ajv-cli takes one schema per run: the documents go in five groups, one command each, with the
# rest of the set passed as referenced schemas.
ajv_script="$out/ajv.sh"
python3 - "$out/manifest.json" "$root/src/orvctl/schema/json-schemas" \
  "$ajv" > "$ajv_script" <<'PY'
import collections, glob, json, shlex, sys
manifest, schemas, ajv = sys.argv[1:4]
files = sorted(glob.glob(f"{schemas}/**/*.json", recursive=True))
groups = collections.OrderedDict()
for entry in json.load(open(manifest)):
    groups.setdefault(entry["schema"], []).append(entry["json"])
print("#!/usr/bin/env bash")
for schema, documents in groups.items():
    main = f"{schemas}/{schema}"
    refs = " ".join("-r " + shlex.quote(f) for f in files if f != main)
    data = " ".join("-d " + shlex.quote(d) for d in documents)
    print(f"{ajv} validate --spec=draft7 --strict=false -s {main} {refs} {data} >/dev/null 2>&1 || true")
PY
chmod +x "$ajv_script"

cd "$out/repo"
export HOME="$out" NO_COLOR=1
runs="${ORVCTL_BENCH_RUNS:-5}"
python3 - "$runs" "$build/orvctl validate" "bash $ajv_script" "$ajv" \
  "$build/orvctl_bench_yaml_parse $out/repo/.orvane" <<'PY'
import os, resource, shlex, subprocess, sys, time
runs = int(sys.argv[1])
orv_cmd, ajv_cmd, ajv_bin, floor_cmd = sys.argv[2:6]

def measure(commands):
    # One warm-up round, then `runs` rounds that each run every command once, so that a slower
    # or busier spell of a shared machine falls on all of them alike. Gives each command's mean
    # wall time and mean CPU time (user and system, of the command and its children); ajv-cli's
    # Node spreads over several cores, so the two differ for it.
    walls = {c: [] for c in commands}
    cpus = {c: [] for c in commands}
    for i in range(runs + 1):
        for command in commands:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(shlex.split(command), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            if i:
                walls[command].append(wall)
                cpus[command].append(after.ru_utime - before.ru_utime +
                                     after.ru_stime - before.ru_stime)
    return {c: (sum(walls[c]) / runs, sum(cpus[c]) / runs) for c in commands}

has_ajv = os.access(ajv_bin, os.X_OK)
means = measure([orv_cmd, floor_cmd] + ([ajv_cmd] if has_ajv else []))
(orv, orv_cpu), (floor, floor_cpu) = means[orv_cmd], means[floor_cmd]
line = f"orvctl validate: {orv*1000:.1f} ms; "
if has_ajv:
    ajv, ajv_cpu = means[ajv_cmd]
    line += f"ajv-cli 5: {ajv*1000:.1f} ms ({ajv/orv:.1f}x slower, goal >= 25x); "
else:
    ajv_cpu = None
    line += "ajv-cli 5: not installed; "
line += (f"libyaml parse: {floor*1000:.1f} ms (orvctl is {orv/floor:.2f}x the floor, "
         f"goal <= 1.5x)")
print(line)
line = f"CPU time: orvctl validate {orv_cpu*1000:.1f} ms; "
if ajv_cpu is not None:
    line += f"ajv-cli 5 {ajv_cpu*1000:.1f} ms ({ajv_cpu/orv_cpu:.1f}x); "
line += f"libyaml parse {floor_cpu*1000:.1f} ms ({orv_cpu/floor_cpu:.2f}x)"
print(line)
PY
