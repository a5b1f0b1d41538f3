#!/usr/bin/env python3
"""An HTTPS server for the updater's tests, on 127.0.0.1 at a free port.

Usage: https_server.py ROOT CERT KEY

Prints "port N" on standard output once it accepts connections, then serves until killed.
Paths, where FILE is a file under ROOT:
  /FILE                     the file, with Content-Length
  /chunked/FILE             the file in chunked transfer encoding, in pieces of 4 KiB
  /stall/FILE               Content-Length and the first half of the file, then nothing
  /close/FILE               Content-Length and the first half, then the connection closes
  /redirect-http/FILE       a redirect to the same file over plain http
  anything else             404
"""
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT, CERT, KEY = sys.argv[1:4]
PIECE = 4096


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def file_of(self, path):
        full = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
        if not full.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def head(self, status, length=None, extra=()):
        self.send_response(status)
        self.send_header("Connection", "close")
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def do_GET(self):
        self.close_connection = True
        mode, _, rest = self.path.lstrip("/").partition("/")
        if mode not in ("chunked", "stall", "close", "redirect-http"):
            mode, rest = "", self.path
        body = self.file_of(rest)
        if body is None:
            self.head(404, 0)
            return
        if mode == "":
            self.head(200, len(body))
            self.wfile.write(body)
        elif mode == "chunked":
            self.head(200, None, [("Transfer-Encoding", "chunked")])
            for at in range(0, len(body), PIECE):
                piece = body[at:at + PIECE]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif mode == "redirect-http":
            port = self.server.server_address[1]
            self.head(302, 0, [("Location", "http://127.0.0.1:%d/%s" % (port, rest.lstrip("/")))])
        else:
            self.head(200, len(body))
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if mode == "stall":
                time.sleep(3600)
            # "close": returning ends the connection with the body half sent.


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
