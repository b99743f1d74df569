#!/usr/bin/env python3
"""The web for Kivrel's download tests: serves a folder on 127.0.0.1 with
python's http.server, plus a few addresses that behave like a bad network.

usage: loopback_http_server.py ROOT PORT_FILE
Listens on a free port and writes its number to PORT_FILE once it accepts.

  /slow/NAME         a long body that trickles: a download still running
  /truncated/NAME    promises 100000 bytes, sends 1000 and hangs up
  /redirect-to/URL   a 302 to URL (used as it is)
  /trickle/NAME      a small feed that comes a byte at a time
  /loop/NAME         a 302 to itself, for ever
  /ranged/NAME       the file NAME, honouring a Range request (206)
  /cut-once/NAME     the first request gets half of NAME and a hang-up, later
                     ones are served as /ranged/NAME
  /etag/NAME         the file NAME with an ETag; 304 to a matching If-None-Match
"""
import functools
import http.server
import os
import sys
import threading
import time


CUT_DONE = set()
CUT_LOCK = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/slow/"):
            return self._slow()
        if self.path.startswith("/trickle/"):
            return self._trickle()
        if self.path.startswith("/truncated/"):
            return self._truncated()
        if self.path.startswith("/redirect-to/"):
            self.send_response(302)
            self.send_header("Location", self.path[len("/redirect-to/"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if self.path.startswith("/loop/"):
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        for prefix, handler in (("/ranged/", self._ranged), ("/cut-once/", self._cut_once),
                                ("/etag/", self._etag)):
            if self.path.startswith(prefix):
                return handler(self.path[len(prefix):])
        return super().do_GET()

    def _file(self, name):
        path = os.path.join(self.directory, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def _ranged(self, name):
        body = self._file(name)
        first = 0
        header = self.headers.get("Range", "")
        if header.startswith("bytes=") and header.endswith("-"):
            first = int(header[6:-1])
            if first >= len(body):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(body))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, len(body) - 1, len(body)))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(body) - first))
        self.end_headers()
        self.wfile.write(body[first:])

    def _cut_once(self, name):
        with CUT_LOCK:
            first_time = name not in CUT_DONE
            CUT_DONE.add(name)
        if not first_time:
            return self._ranged(name)
        body = self._file(name)
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def _etag(self, name):
        body = self._file(name)
        tag = '"%08x"' % (hash(body) & 0xFFFFFFFF)
        if self.headers.get("If-None-Match") == tag:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("ETag", tag)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _slow(self):
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(50_000_000))
        self.end_headers()
        try:
            self.wfile.write(b"\xff" * 65536)
            self.wfile.flush()
            for _ in range(600):  # at most a minute, until the client goes
                time.sleep(0.1)
                self.wfile.write(b"\xff" * 16)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def _trickle(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", "100000")
        self.end_headers()
        try:
            self.wfile.write(b"<rss>")
            for _ in range(600):  # a byte a tenth of a second, until the client goes
                time.sleep(0.1)
                self.wfile.write(b" ")
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def _truncated(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", "100000")
        self.end_headers()
        try:
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def exit_with_parent():
    """A test that crashes cannot stop us: go when our parent goes."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    root, port_file = sys.argv[1], sys.argv[2]
    threading.Thread(target=exit_with_parent, daemon=True).start()
    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    temp = port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
