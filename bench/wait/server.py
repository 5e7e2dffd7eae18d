"""A local stand-in for the service for the wait benchmark. Its workflow listing is about SIZE_MB
(20 by default) of projects whose workflows each show a finished job request with logs and a
screen picture; the workflow "wait" shows the request that the benchmark follows. That request
turns from queued to running on the first poll after a job is posted and passes on poll POLLS
(50 by default). Before any job is posted the workflow shows an older, finished request, so a
client that follows "the request just posted" sees the baseline first.

Prints its port on the first line of standard output, then the listing's size in bytes.
   server.py [SIZE_MB] [POLLS]"""
import base64
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
SIZE = int(float(sys.argv[1] if len(sys.argv) > 1 else 20) * 1e6)
POLLS = int(sys.argv[2] if len(sys.argv) > 2 else 50)
WORKFLOW = "01ARZ3NDEKTSV4RRFFQ69G5W00"
BASELINE = "01ARZ3NDEKTSV4RRFFQ69G5B00"
POSTED = "01ARZ3NDEKTSV4RRFFQ69G5P00"


def ulid(n):
    text = ""
    for _ in range(10):
        text = ALPHABET[n % 32] + text
        n //= 32
    return "01ARZ3NDEKTSV4RR" + text


def b64(data):
    return base64.b64encode(data).decode()


LOG = b64(b"".join(b"[%5d] boot stage %d: ok\n" % (i, i % 7) for i in range(400)))
PICTURE = b64(b"\x89PNG\r\n\x1a\n" + os.urandom(6000))


def request(request_id, status, job_status, workflow_id, binaries):
    steps = [{"cmd": "run", "name": f"step {s}", "logs": LOG, "status": job_status,
              "picture": {"timestamp": "2024-05-01T10:00:00Z", "data": PICTURE},
              "error": None, "start_time": "2024-05-01T10:00:00Z",
              "end_time": "2024-05-01T10:01:00Z", "duration": "1m0s"} for s in range(2)]
    jobs = [{"id": ulid(9000 + j), "status": job_status, "dut_id": ulid(1), "label": "x86-dut",
             "test": {"id": ulid(2), "name": f"test {j}", "description": "", "disabled": False},
             "stages": [{"name": "test", "status": job_status, "steps": steps}],
             "create_time": "2024-05-01T10:00:00Z", "start_time": "2024-05-01T10:00:00Z",
             "end_time": "0001-01-01T00:00:00Z" if job_status != "passed"
             else "2024-05-01T10:02:00Z", "duration": "2m0s", "rerun": True} for j in range(2)]
    return {"id": request_id, "username": "bench", "workflow_id": workflow_id,
            "workflow_name": "wait", "project_url": "bench/fw.git", "back_link": "",
            "binaries": binaries, "status": status, "start_time": "2024-05-01T10:00:00Z",
            "duration": "2m0s", "jobs": jobs, "rerun": True}


def workflow(workflow_id, name, latest):
    return {"id": workflow_id, "name": name, "description": "", "label": "x86-dut",
            "tests": [], "disabled": False, "is_preset": False, "secrets": [],
            "latest_job_request": latest}


def listing(ours):
    """The listing's text with `ours` as the request of the workflow "wait", grown to SIZE."""
    filler = json.dumps(workflow(ulid(0), "other", request(ulid(1), "passed", "passed", ulid(0),
                                                           {"Binary": "orvctl://fw"})),
                        separators=(",", ":"))
    count = max(1, SIZE // (len(filler) + 1))
    others = []
    for i in range(count):
        wid = ulid(100000 + i)
        others.append(workflow(wid, f"other {i}",
                               request(ulid(200000 + i), "passed", "passed", wid,
                                       {"Binary": "orvctl://fw"})))
    projects = [{"project": {"id": ulid(5), "vcs_reference": {"url": "bench/other.git"}},
                 "workflows": others},
                {"project": {"id": ulid(6), "vcs_reference": {"url": "bench/fw.git"}},
                 "workflows": [workflow(WORKFLOW, "wait", ours)]}]
    return json.dumps({"code": 200, "data": projects}, separators=(",", ":")).encode()


BINARIES = {"Binary": "orvctl://bench/fw.bin"}
BEFORE = listing(request(BASELINE, "passed", "passed", WORKFLOW, BINARIES))
QUEUED = listing(request(POSTED, "queued", "queued", WORKFLOW, BINARIES))
RUNNING = listing(request(POSTED, "running", "running", WORKFLOW, BINARIES))
PASSED = listing(request(POSTED, "passed", "passed", WORKFLOW, BINARIES))

state = {"posted": False, "polls": 0}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _answer(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.endswith("/tests"):
            self._answer(b'{"code":200,"data":[]}')
            return
        if not self.path.endswith("/workflows"):
            self._answer(b'{"code":200,"data":{"email":"bench@example.com"}}')
            return
        with lock:
            if not state["posted"]:
                body = BEFORE
            else:
                state["polls"] += 1
                polls = state["polls"]
                body = PASSED if polls >= POLLS else QUEUED if polls == 1 else RUNNING
        self._answer(body)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if "/binaries/" in self.path:
            self._answer(json.dumps({"code": 200, "data": BINARIES}).encode())
            return
        with lock:
            state["posted"] = True
            state["polls"] = 0
        self._answer(b'{"code":201}', 201)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1])
print(len(PASSED), flush=True)
server.serve_forever()
