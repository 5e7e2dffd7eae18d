#!/usr/bin/env python3
"""Latency of orvctl's commands behind a long round trip, on loopback only.

Starts a stand-in for the service over TLS (a certificate authority of its own, made with openssl
and handed to orvctl and curl through SSL_CERT_FILE) and a TCP proxy in front of it that adds a
round-trip time: one on connect, half of one on each direction of data, chunks never waiting for
each other. Runs each command RUNS times on each of the two ways a run finds its credentials (a
stored login in the auth file; ORVCTL_TOKEN with ORVCTL_API and no auth file, as in CI) and prints
its wall time in round trips, the TCP connections and TLS handshakes the proxy saw, the physical
minimum (one TCP handshake, one TLS handshake, one round trip per request) and curl sending the
same requests in one process.

Given two binaries (a before and an after), both are measured against the same stand-in, their
runs taking turns so that a change in the machine's load falls on both, and the table shows them
side by side.

Columns: command, login (stored: the auth file; env: ORVCTL_TOKEN), req (requests of the
command), minimum (round trips); per binary: wall time (round trips, median of the runs), ratio
(wall / minimum), TCP and TLS (connections and handshakes the proxy saw in the last run), req
(requests the service answered in that run); then curl's wall time, TCP connections and TLS
handshakes.

  run.py ORVCTL [ORVCTL_AFTER] [--rtt-ms 50] [--runs 3] [--bind-ca]

--bind-ca runs orvctl in a mount namespace whose system trust store is the bench's authority,
for a binary that does not read SSL_CERT_FILE (needs root).
"""
import argparse
import asyncio
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

ORG = "bench"
WORKFLOW = "01ARZ3NDEKTSV4RRFFQ69G5P00"
PROJECT = "01ARZ3NDEKTSV4RRFFQ69G5FA1"
TEST = "01ARZ3NDEKTSV4RRFFQ69G5T01"
SESSION = {"code": 200, "data": {"email": "bench@example.com", "organization": {"name": "Bench"}}}
WORKFLOWS = {"code": 200, "data": [{
    "project": {"is_preset": False, "vcs_reference": {"provider": "github",
                                                      "url": "github.com/bench/fw"}},
    "workflows": [{"id": WORKFLOW, "name": "bench", "secrets": ["A"]}]}]}
TESTS = {"code": 200, "data": [{"id": TEST, "name": "smoke"}]}
PROJECTS = {"code": 200, "data": [{
    "id": PROJECT, "is_public": False, "is_preset": False,
    "vcs_reference": {"provider": "github", "instance": "", "repository": "",
                      "url": "https://github.com/bench/fw"}}]}
FILES = {"code": 200, "data": [{"id": PROJECT, "name": "fw", "file_tree": {"a": 1}}]}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    requests = 0  # answered so far

    def log_message(self, *args):
        pass

    def drain(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            self.rfile.read(int(length))
        elif self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return
                self.rfile.read(size)
                self.rfile.readline()

    def answer(self, document):
        Handler.requests += 1
        body = json.dumps(document).encode()
        # One write for head and body: a second small segment could wait for a delayed ACK.
        head = (f"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                f"Content-Length: {len(body)}\r\n\r\n").encode()
        self.wfile.write(head + body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path.split("?")[0]
        routes = {"/session": SESSION, f"/v0/{ORG}/workflows": WORKFLOWS,
                  f"/v0/{ORG}/workflow/{WORKFLOW}/tests": TESTS,
                  f"/v0/{ORG}/projects": PROJECTS, f"/v0/{ORG}/files": FILES}
        self.answer(routes.get(path, {"code": 404}))

    def do_POST(self):
        self.drain()
        path = self.path.split("?")[0]
        if path.startswith("/v0/binaries/"):
            self.answer({"code": 200, "data": {}})
        else:
            self.answer({"code": 201 if path == "/v0/job" else 200})

    do_PUT = do_POST


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    def get_request(self):
        conn, address = self.socket.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return self.context.wrap_socket(conn, server_side=True), address


class DelayingProxy:
    """Forwards 127.0.0.1:port to `target`, adding `rtt` seconds of round trip."""

    def __init__(self, target, rtt):
        self.target, self.rtt = target, rtt
        self.connections = 0
        self.handshakes = 0
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        threading.Thread(target=self.run, args=(ready,), daemon=True).start()
        ready.wait()

    def run(self, ready):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(
            asyncio.start_server(self.handle, "127.0.0.1", 0))
        self.port = server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    async def pump(self, reader, writer, not_before, client_side):
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                wait = due - self.loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()

        task = asyncio.create_task(deliver())
        first = True
        try:
            while True:
                data = await reader.read(1 << 16)
                if client_side and first and len(data) > 5 and data[0] == 0x16 and data[5] == 1:
                    self.handshakes += 1
                first = False
                now = self.loop.time()
                queue.put_nowait((max(now, not_before) + self.rtt / 2, data))
                if not data:
                    break
        except OSError:
            queue.put_nowait((0, b""))
        try:
            await task
        except OSError:
            pass

    async def handle(self, client_reader, client_writer):
        self.connections += 1
        # The TCP handshake: the client's first bytes leave one round trip after its connect.
        not_before = self.loop.time() + self.rtt
        server_reader, server_writer = await asyncio.open_connection(*self.target)
        await asyncio.gather(
            self.pump(client_reader, server_writer, not_before, True),
            self.pump(server_reader, client_writer, 0, False))
        for w in (client_writer, server_writer):
            w.close()

    def counts(self):
        return self.connections, self.handshakes, Handler.requests


def run(command, env, stdin=b""):
    start = time.perf_counter()
    done = subprocess.run(command, env=env, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed: {done.stdout.decode()}{done.stderr.decode()}")
    return wall, done.stdout.decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("orvctl", nargs="+", help="one binary, or a before and an after binary")
    parser.add_argument("--rtt-ms", type=float, default=50)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--bind-ca", action="store_true")
    args = parser.parse_args()
    if len(args.orvctl) > 2:
        parser.error("give one binary, or a before and an after binary")
    binaries = [os.path.abspath(b) for b in args.orvctl]
    labels = ["orvctl"] if len(binaries) == 1 else ["before", "after"]
    rtt = args.rtt_ms / 1000
    work = tempfile.mkdtemp(prefix="orvctl-latency-")

    def openssl(*a):
        subprocess.run(["openssl", *a], check=True, capture_output=True)

    ca, ca_key = f"{work}/ca.pem", f"{work}/ca.key"
    key, csr, cert = f"{work}/server.key", f"{work}/server.csr", f"{work}/server.pem"
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj",
            "/CN=orvctl latency bench")
    openssl("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(f"{work}/ext", "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out",
            cert, "-days", "2", "-extfile", f"{work}/ext")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = TlsServer(context)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    proxy = DelayingProxy(("127.0.0.1", server.server_address[1]), rtt)
    api = f"https://127.0.0.1:{proxy.port}"

    home, env_home, repo = f"{work}/home", f"{work}/env-home", f"{work}/repo"
    os.makedirs(f"{home}/.config/orvctl")
    os.makedirs(env_home)
    with open(f"{home}/.config/orvctl/auth", "w") as f:
        json.dump({"access_token": "", "refresh_token": "", "user_token": "bench",
                   "user_org": "Bench", "api_url": api}, f)
    env = {"HOME": home, "PATH": os.environ["PATH"], "NO_COLOR": "1", "SSL_CERT_FILE": ca,
           "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": "/dev/null"}
    # The CI path: the token and the API URL from the environment, no auth file to read.
    logins = [("stored", env),
              ("env", {**env, "HOME": env_home, "ORVCTL_TOKEN": "bench", "ORVCTL_API": api})]
    git = ["git", "-C", repo, "-c", "user.name=b", "-c", "user.email=b@example.com"]
    os.makedirs(f"{repo}/.orvane/duts/dut-a")
    os.makedirs(f"{repo}/.orvane/workflows/wf")
    with open(f"{repo}/.orvane/duts/dut-a/dut.yaml", "w") as f:
        f.write("name: dut-a\n")
    with open(f"{repo}/.orvane/workflows/wf/workflow.yaml", "w") as f:
        f.write("name: wf\n")
    firmware = f"{work}/fw.bin"
    with open(firmware, "wb") as f:
        f.write(os.urandom(16 * 1024))
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True, env=env)
    subprocess.run(git + ["remote", "add", "origin", "https://github.com/bench/fw.git"],
                   check=True, env=env)
    subprocess.run(git + ["add", "-A"], check=True, env=env)
    subprocess.run(git + ["commit", "-q", "-m", "bench"], check=True, env=env)

    def command_of(path):
        if not args.bind_ca:
            return [path]
        return ["unshare", "-m", "sh", "-c",
                f'mount --bind "{ca}" /etc/ssl/certs/ca-certificates.crt && exec "$0" "$@"',
                path]

    auth = ["-H", "Authorization: bench"]
    sync_parts = ["-F", f"files=@{repo}/.orvane/duts/dut-a/dut.yaml;filename=duts/dut-a/dut.yaml",
                  "-F", f"files=@{repo}/.orvane/workflows/wf/workflow.yaml;"
                  "filename=workflows/wf/workflow.yaml"]
    job_body = json.dumps({"workflow_id": WORKFLOW, "binaries": {}, "test_ids": TEST})

    def get(path):
        return auth + [api + path]

    def send(method, path, *body):
        return auth + ["-X", method, *body, api + path]

    session = get("/session")
    commands = [
        ("version", ["version"], [session]),
        ("secrets get -w", ["secrets", "get", "-w", "bench"],
         [session, get(f"/v0/{ORG}/workflows")]),
        ("secrets update -w", ["secrets", "update", "-w", "bench", "K", "V"],
         [session, get(f"/v0/{ORG}/workflows"),
          send("PUT", f"/v0/workflow/secrets/{WORKFLOW}", "-d", '{"key":"K","value":"V"}')]),
        ("files get", ["files", "get"], [session, get(f"/v0/{ORG}/files")]),
        ("job -w -t", ["job", "-w", "bench", "-t", "smoke", f"Binary={firmware}"],
         [session, get(f"/v0/{ORG}/workflows"), get(f"/v0/{ORG}/workflow/{WORKFLOW}/tests"),
          send("POST", f"/v0/binaries/{WORKFLOW}", "-F", f"Binary=@{firmware}"),
          send("POST", "/v0/job", "-d", job_body)]),
        ("sync -f", ["sync", "-f"],
         [session, get(f"/v0/{ORG}/projects"),
          send("POST", f"/v0/synchronization/{PROJECT}", *sync_parts)]),
    ]

    print(f"RTT {args.rtt_ms:.0f} ms over TLS on loopback, {args.runs} runs each; times in round "
          f"trips (median)")
    for label, path in zip(labels, binaries):
        print(f"{label}: {path}")
    header = f"{'command':<18} {'login':<6} {'req':>3} {'minimum':>7}"
    for label in labels:
        header += f" | {label:>7} {'ratio':>5} {'TCP':>3} {'TLS':>3} {'req':>3}"
    header += f" | {'curl':>5} {'TCP':>3} {'TLS':>3}"
    print(header)
    os.chdir(repo)

    def measure_once(command, run_env, stdin=b""):
        before = proxy.counts()
        wall, out = run(command, run_env, stdin)
        after = proxy.counts()
        return wall / rtt, [a - b for a, b in zip(after, before)], out

    def median(values):
        values = sorted(values)
        return values[len(values) // 2]

    for name, orvctl_args, curl_requests in commands:
        requests = len(curl_requests)
        minimum = 2 + requests
        curl = ["curl", "-sS", "--fail"]
        for i, request in enumerate(curl_requests):
            if i:
                curl += ["--next", "-sS", "--fail"]
            curl += ["-o", "/dev/null"] + request
        walls, counts = [], None
        for _ in range(args.runs):
            wall, counts, _ = measure_once(curl, env)
            walls.append(wall)
        c_wall, c_counts = median(walls), counts
        for login, run_env in logins:
            # The binaries take turns, run by run.
            walls = [[] for _ in binaries]
            counts = [None for _ in binaries]
            for _ in range(args.runs):
                for i, path in enumerate(binaries):
                    wall, counts[i], out = measure_once(command_of(path) + orvctl_args,
                                                        run_env, b"y\n")
                    walls[i].append(wall)
                    if "Not authorized" in out or "failed" in out.lower() or \
                            "error" in out.lower():
                        sys.exit(f"{path} {' '.join(orvctl_args)} ({login}): {out}")
            row = f"{name:<18} {login:<6} {requests:>3} {minimum:>7}"
            for i in range(len(binaries)):
                w = median(walls[i])
                row += (f" | {w:>7.2f} {w / minimum:>5.2f} {counts[i][0]:>3} {counts[i][1]:>3} "
                        f"{counts[i][2]:>3}")
            row += f" | {c_wall:>5.2f} {c_counts[0]:>3} {c_counts[1]:>3}"
            print(row, flush=True)
    server.shutdown()


if __name__ == "__main__":
    main()
