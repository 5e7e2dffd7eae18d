"""A local stand-in for the service that answers the workflow listing with COUNT small projects
(each with no workflow) and one last project holding the workflow "last". Prints its port on the
first line of standard output, then the listing's size in bytes on the second.
   server.py COUNT"""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def ulid(n):
    text = ""
    for _ in range(10):
        text = ALPHABET[n % 32] + text
        n //= 32
    return "01ARZ3NDEKTSV4RR" + text


def listing(count):
    projects = [{"project": {"id": ulid(i), "vcs_reference": {"url": f"https://git.example/p{i}"}},
                 "workflows": []} for i in range(count)]
    projects.append({"project": {"id": ulid(count), "vcs_reference": {"url": "bench/fw.git"}},
                     "workflows": [{"id": ulid(count + 1), "name": "last", "secrets": ["KEY"]}]})
    return json.dumps({"code": 200, "data": projects}, separators=(",", ":")).encode()


BODY = listing(int(sys.argv[1]))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.endswith("/workflows"):
            self._answer(BODY)
        else:
            self._answer(b'{"code":200,"data":{"email":"bench@example.com"}}')


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1])
print(len(BODY), flush=True)
server.serve_forever()
