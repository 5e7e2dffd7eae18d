#!/usr/bin/env python3
"""A stand-in for the service on 127.0.0.1 for the sync benchmark: answers the session check and
the project list, and reads and discards upload bodies (chunked or sized) before answering 200.
Prints its port on the first line of standard output."""
import http.server
import json
import sys

PROJECT_ID = "01ARZ3NDEKTSV4RRFFQ69G5FA1"
REPO_URL = sys.argv[1] if len(sys.argv) > 1 else "https://github.com/bench/fw"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/session":
            self.answer({"code": 200, "data": {"email": "bench@example.com"}})
        elif self.path.endswith("/projects"):
            self.answer({"code": 200, "data": [{
                "id": PROJECT_ID,
                "vcs_reference": {"provider": "github", "url": REPO_URL}}]})
        else:
            self.send_error(404)

    def do_POST(self):
        size = 0
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                line = self.rfile.readline()
                length = int(line.split(b";")[0], 16)
                if length == 0:
                    # Trailers end with an empty line.
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                while length > 0:
                    chunk = self.rfile.read(min(length, 1 << 20))
                    size += len(chunk)
                    length -= len(chunk)
                self.rfile.readline()
        else:
            length = int(self.headers.get("Content-Length", "0"))
            while length > 0:
                chunk = self.rfile.read(min(length, 1 << 20))
                if not chunk:
                    break
                size += len(chunk)
                length -= len(chunk)
        sys.stderr.write(f"received {size} bytes\n")
        self.answer({"code": 200})


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
