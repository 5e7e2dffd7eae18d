"""A local stand-in for the service that accepts job uploads: it lists one workflow with no
tests, reads and discards request bodies (with a length or chunked), and answers the binaries
upload and the job post. Prints its port on the first line of standard output."""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

WORKFLOW = "01ARZ3NDEKTSV4RRFFQ69G5P00"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _drain(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            left = int(length)
            while left > 0:
                chunk = self.rfile.read(min(left, 1 << 20))
                if not chunk:
                    break
                left -= len(chunk)
        elif self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    break
                left = size
                while left > 0:
                    left -= len(self.rfile.read(min(left, 1 << 20)))
                self.rfile.readline()

    def _answer(self, document):
        body = json.dumps(document).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.endswith("/workflows"):
            project = {"is_preset": False, "vcs_reference": {"url": "bench/fw.git"}}
            self._answer({"code": 200, "data": [
                {"project": project, "workflows": [{"id": WORKFLOW, "name": "bench"}]}]})
        elif self.path.endswith("/tests"):
            self._answer({"code": 200, "data": []})
        else:
            self._answer({"code": 404})

    def do_POST(self):
        self._drain()
        if self.path.startswith("/v0/binaries/"):
            self._answer({"code": 200, "data": {}})
        else:
            self._answer({"code": 201})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
