#!/usr/bin/python3
"""A hostile feed server for the tests, on 127.0.0.1 only: feed_server.py DIR PORT_FILE [CERT KEY]

Writes "<port> <closed port>" to PORT_FILE once it listens. Routes:
  /feeds/NAME          the file DIR/feeds/NAME, status 200
  /counted/NAME        the same, and DIR/count-NAME holds how many requests came
  /status/CODE         that status with a short body
  /redirect/N/NAME     302 hops down to /feeds/NAME
  /loop, /to-file, /to-ftp   redirects that must not be followed
  /huge-length         Content-Length 10^15, then a short body
  /big                 a 64 MiB body
  /truncated           Content-Length 100, 15 bytes, then the connection closes
  /trickle/RATE        a body at RATE bytes a second for up to 60 s
  /silent              never answers
"""
import http.server
import os
import socket
import ssl
import sys
import threading
import time

root, port_file = sys.argv[1], sys.argv[2]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def feed(self, name):
        path = os.path.join(root, "feeds", os.path.basename(name))
        if not os.path.isfile(path):
            return self.send_body(404, b"missing")
        with open(path, "rb") as f:
            self.send_body(200, f.read())

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        route = parts[0]
        try:
            if route == "feeds":
                self.feed(parts[1])
            elif route == "counted":
                with lock:
                    counter = os.path.join(root, "count-" + os.path.basename(parts[1]))
                    count = int(open(counter).read()) if os.path.exists(counter) else 0
                    with open(counter, "w") as f:
                        f.write(str(count + 1))
                self.feed(parts[1])
            elif route == "status":
                code = int(parts[1])
                self.send_body(code, b"" if code == 204 else b"{}")
            elif route == "redirect":
                hops = int(parts[1])
                self.redirect("/feeds/" + parts[2] if hops <= 1 else "/redirect/%d/%s" % (hops - 1, parts[2]))
            elif route == "loop":
                self.redirect("/loop")
            elif route == "to-file":
                self.redirect("file:///etc/passwd")
            elif route == "to-ftp":
                self.redirect("ftp://127.0.0.1/mirra-46.json")
            elif route == "huge-length":
                self.send_response(200)
                self.send_header("Content-Length", str(10 ** 15))
                self.end_headers()
                self.wfile.write(b'{"product": "MIRRA-46"}')
                self.close_connection = True
            elif route == "big":
                self.send_response(200)
                self.send_header("Content-Length", str(64 << 20))
                self.end_headers()
                chunk = b" " * (1 << 20)
                for _ in range(64):
                    self.wfile.write(chunk)
            elif route == "truncated":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.write(b'{"product": "MI')
                self.wfile.flush()
                self.close_connection = True
            elif route == "trickle":
                rate = float(parts[1])
                self.send_response(200)
                self.send_header("Content-Length", "12000")
                self.end_headers()
                end = time.time() + 60
                while time.time() < end:
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(1.0 / rate)
            elif route == "silent":
                time.sleep(60)
                self.close_connection = True
            else:
                self.send_body(404, b"no route")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
closed_port = probe.getsockname()[1]
probe.close()

with open(port_file + ".tmp", "w") as f:
    f.write("%d %d" % (server.server_address[1], closed_port))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
