"""What the Python checks share: a page served over https on 127.0.0.1 under the maker's host
name (with a certificate made for the run), waiting for a condition, and their verdicts
(exit 77: a piece is missing here)."""

import os
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(77)


def fail(reason):
    print("FAIL: " + reason)
    sys.exit(1)


def wait_for(what, condition, timeout=120, on_failure=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = condition()
        except Exception:  # what is read changes while it is read: ask again
            found = None
        if found:
            return found
        time.sleep(0.2)
    if on_failure:
        on_failure()
    fail("no " + what + " within %d s" % timeout)


def serve(folder, host, page):
    """Serves the page (bytes) for every path; returns the port."""
    class Page(BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=" + host, "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Page)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def engine_flags(host, port):
    """The engine's switches for the program: the host name to the local server."""
    return ('--disable-gpu --ignore-certificate-errors "--host-resolver-rules=MAP %s 127.0.0.1:%d"'
            % (host, port))
