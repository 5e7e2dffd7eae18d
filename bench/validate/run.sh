#!/usr/bin/env bash
# `orvctl validate` over a generated workspace of 2,000 valid and invalid documents, next to
# ajv-cli 5 validating the same documents as JSON against the same schema set, and next to
# yaml-cpp parsing the files and nothing else. Goal: at least 10x faster than ajv-cli, at most 2x
# the parse floor. Needs hyperfine and npm (ajv-cli is installed into bench/node_modules).
#   bench/validate/run.sh [COUNT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORVCTL_BUILD_DIR:-$root/build}"
count="${1:-2000}"
out="$root/bench/out/validate"

"$root/scripts/dev" build
cmake --build "$build" --target orvctl_bench_yaml_parse >/dev/null
if [ ! -x "$root/bench/node_modules/.bin/ajv" ]; then
  npm install --prefix "$root/bench" --no-save --no-package-lock --silent ajv-cli@5 >/dev/null
fi

rm -rf "$out"
python3 "$here/generate.py" "$out" "$count"

# ajv-cli takes one schema per run: the documents go in five groups, one command each, with the
# rest of the set passed as referenced schemas.
ajv_script="$out/ajv.sh"
python3 - "$out/manifest.json" "$root/src/orvctl/schema/json-schemas" \
  "$root/bench/node_modules/.bin/ajv" > "$ajv_script" <<'PY'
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
hyperfine -N --warmup 2 --runs 10 --export-json "$out/result.json" \
  -n "orvctl validate" "$build/orvctl validate" \
  -n "ajv-cli 5" "bash $ajv_script" \
  -n "yaml-cpp parse" "$build/orvctl_bench_yaml_parse $out/repo/.orvane"
python3 - "$out/result.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
orv, ajv, floor = r["orvctl validate"], r["ajv-cli 5"], r["yaml-cpp parse"]
print(f"orvctl validate: {orv*1000:.1f} ms; ajv-cli: {ajv*1000:.1f} ms ({ajv/orv:.1f}x slower, "
      f"goal >= 10x); yaml-cpp parse: {floor*1000:.1f} ms (orvctl is {orv/floor:.2f}x the floor, "
      f"goal <= 2x)")
PY
