#!/usr/bin/env python3
"""Writes a workspace of test-description documents for the validate benchmark.

generate.py OUT [COUNT]: OUT/repo is a git working copy (with a remote "origin") whose .orvane
holds COUNT YAML documents of every kind, about a quarter of them invalid; OUT/json holds the
same documents converted to JSON, with their schema names, for ajv-cli. Deterministic.
"""
import json
import os
import random
import subprocess
import sys


def step(rng, i):
    kind = rng.choice(["cmd", "sleep", "ping", "copy", "archive"])
    transport = {"proto": "local"} if rng.random() < 0.7 else {
        "proto": "ssh",
        "options": {"host": "[[attributes.Host]]", "user": "root", "password": "[[secrets.pw]]"},
    }
    if kind == "cmd":
        return {"cmd": "cmd", "name": f"run {i}", "transport": transport,
                "parameters": {"executable": "/usr/bin/fwupdtool",
                               "args": ["get-devices", "--json", f"--index={i}"],
                               "expect": [{"regex": "Device ID: [0-9a-f]+"}]},
                "options": {"timeout": "5m"}}
    if kind == "sleep":
        return {"cmd": "sleep", "name": f"wait {i}", "parameters": {"duration": "1m30s"}}
    if kind == "ping":
        return {"cmd": "ping", "name": f"ping {i}",
                "parameters": {"host": "[[attributes.Host]]", "port": 22}}
    if kind == "copy":
        return {"cmd": "copy", "name": f"copy {i}", "transport": transport,
                "parameters": {"source": "[[storage.images]]/fw.bin", "destination": "/tmp/fw.bin"}}
    return {"cmd": "archive", "transport": transport, "parameters": {"path": "/var/log/dmesg"}}


def test_doc(rng, n):
    stages = []
    for s in range(rng.randint(2, 4)):
        stages.append({"name": f"stage {s}", "steps": [step(rng, i) for i in range(rng.randint(3, 8))]})
    doc = {"name": f"test {n}", "description": "Flashes the image and checks the devices.",
           "defaults": {"timeout": "10m", "retries": 2}, "stages": stages}
    if rng.random() < 0.3:
        doc["pre-stage"] = [step(rng, 0)]
    return doc


def break_doc(rng, doc, schema):
    """Makes a valid document invalid in one of the usual ways."""
    how = rng.randrange(4)
    if how == 0:
        doc.pop(sorted(doc)[0])                       # a missing key
    elif how == 1:
        doc["unexpected"] = "key"                    # an extra key
    elif how == 2:
        doc["name"] = 42                             # a wrong type
    elif schema == "schema.json":
        doc["stages"][0]["steps"][0]["cmd"] = "run"  # a step of no kind
    else:
        doc["name"] = ["a", "list"]
    return doc


def to_yaml(value, indent=0):
    """Block-style YAML for the documents above (strings quoted where plain would mislead)."""
    pad = " " * indent
    if isinstance(value, dict):
        lines = []
        for key, item in value.items():
            if isinstance(item, (dict, list)) and item:
                lines.append(f"{pad}{key}:")
                lines.append(to_yaml(item, indent + 2))
            else:
                lines.append(f"{pad}{key}: {scalar(item)}")
        return "\n".join(lines)
    lines = []
    for item in value:
        if isinstance(item, (dict, list)) and item:
            body = to_yaml(item, indent + 2)
            lines.append(f"{pad}- {body.lstrip()}")
        else:
            lines.append(f"{pad}- {scalar(item)}")
    return "\n".join(lines)


def scalar(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, (dict, list)):
        return "{}" if isinstance(value, dict) else "[]"
    if value == "" or any(c in value for c in ":#[]{}&*!|>'\"%@`,") or value.strip() != value:
        return json.dumps(value)
    return value


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(7)
    repo = os.path.join(out, "repo")
    ws = os.path.join(repo, ".orvane")
    json_dir = os.path.join(out, "json")
    os.makedirs(json_dir, exist_ok=True)
    if not os.path.isdir(os.path.join(repo, ".git")):
        os.makedirs(repo, exist_ok=True)
        subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
        subprocess.run(["git", "-C", repo, "remote", "add", "origin", "https://example.com/fw.git"],
                       check=True)
    documents = []  # (relative path, schema, document)
    n = 0
    while len(documents) < count:
        kind = rng.random()
        if kind < 0.05:
            name = f"wf{n}"
            documents.append((f"workflows/workflow-{name}/workflow.yaml", "workflow-schema.json",
                              {"name": name, "description": "Nightly firmware tests.", "runs-on": "lab"}))
            for t in range(rng.randint(10, 30)):
                documents.append((f"workflows/workflow-{name}/tests/test{t}.yaml", "schema.json",
                                  test_doc(rng, t)))
        elif kind < 0.12:
            name = f"board{n}"
            documents.append((f"duts/dut-{name}/dut.yaml", "dut-schema.json",
                              {"name": name, "label": "lab",
                               "attributes": {"Host": "10.0.0.2", "Port": "22", "Arch": "x86_64"}}))
            documents.append((f"duts/dut-{name}/pre.yaml", "dut-pre-post-schema.json",
                              {"pre-stage": [step(rng, 0), step(rng, 1)]}))
            documents.append((f"duts/dut-{name}/post.yaml", "dut-pre-post-schema.json",
                              {"post-stage": [step(rng, 0)]}))
        else:
            name = f"images{n}"
            documents.append((f"storage/{name}/storage.yaml", "storage-schema.json",
                              {"name": name, "uri": f"orvctl://{name}",
                               "commands": ["mount -a"], "paths": {"bin": "bin/", "logs": "/var/log"}}))
        n += 1
    documents = documents[:count]
    manifest = []
    for i, (rel, schema, doc) in enumerate(documents):
        if rng.random() < 0.25:
            doc = break_doc(rng, doc, schema)
        path = os.path.join(ws, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(to_yaml(doc) + "\n")
        json_path = os.path.join(json_dir, f"{i:05d}.json")
        with open(json_path, "w") as f:
            json.dump(doc, f)
        manifest.append({"schema": schema, "json": json_path})
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f)
    print(f"{len(documents)} documents in {ws}")


if __name__ == "__main__":
    main()
