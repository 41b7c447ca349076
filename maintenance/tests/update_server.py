#!/usr/bin/env python3
"""A small update server for the download tests, on 127.0.0.1.

usage: update_server.py ROOT LOG

Prints the port it listens on as the first line of stdout. Every request is
logged to LOG as "METHOD PATH RANGE" (RANGE "-" when none).

  /update/update_new.php, /updates.xml, /files/NAME
                   ROOT/update_new.php, ROOT/updates.xml, ROOT/NAME with
                   Content-Length, HEAD and byte ranges (206)
  /close/NAME      the body without Content-Length, then the connection closes
  /short/NAME      announces the whole length, sends half, closes
  /stall/NAME      announces the whole length, sends half, then waits
  /html/...        an HTML error page with status 200
  anything else    404
"""

import os
import re
import shutil
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1]
LOG = sys.argv[2]
LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def log_request_line(self):
        with LOG_LOCK:
            with open(LOG, "a", encoding="utf-8") as log:
                log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Range", "-")))

    def local_file(self):
        path = self.path.split("?", 1)[0]
        if path == "/update/update_new.php":
            return os.path.join(ROOT, "update_new.php")
        if path == "/updates.xml":
            return os.path.join(ROOT, "updates.xml")
        for prefix in ("/files/", "/close/", "/short/", "/stall/"):
            if path.startswith(prefix):
                name = path[len(prefix):]
                if "/" in name or name in ("", ".", ".."):
                    return None
                return os.path.join(ROOT, name)
        return None

    def not_found(self):
        body = b"<html><body>404 Not Found</body></html>"
        self.send_response(404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer(self):
        self.log_request_line()
        path = self.path.split("?", 1)[0]
        if path.startswith("/html/"):
            body = b"<!DOCTYPE html>\n<html><head><title>Hiba</title></head><body><p>Internal error</p></body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return
        name = self.local_file()
        if name is None or not os.path.isfile(name):
            self.not_found()
            return
        # A HEAD or a range costs the server no more than a real one: the
        # size comes from the file system and only the bytes sent are read.
        size = os.path.getsize(name)
        if path.startswith(("/close/", "/short/", "/stall/")):
            with open(name, "rb") as f:
                data = f.read()
            size = len(data)
        if path.startswith("/close/"):
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if self.command != "HEAD":
                self.wfile.write(data)
            return
        if path.startswith("/short/") or path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            if self.command == "HEAD":
                return
            self.wfile.write(data[: size // 2])
            self.wfile.flush()
            if path.startswith("/stall/"):
                time.sleep(30)
            self.close_connection = True
            return
        rng = self.headers.get("Range")
        m = re.fullmatch(r"bytes=(\d+)-(\d*)", rng) if rng else None
        if m:
            first = int(m.group(1))
            last = int(m.group(2)) if m.group(2) else size - 1
            last = min(last, size - 1)
            if first > last:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
            self.send_header("Content-Length", str(last - first + 1))
            self.end_headers()
            if self.command != "HEAD":
                with open(name, "rb") as f:
                    f.seek(first)
                    self.wfile.write(f.read(last - first + 1))
            return
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        if self.command != "HEAD":
            with open(name, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)

    def do_GET(self):
        self.answer()

    def do_HEAD(self):
        self.answer()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
