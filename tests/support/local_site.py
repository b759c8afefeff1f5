"""What the Python checks share: a page served over https on 127.0.0.1 under the maker's host
name (with a certificate made for the run), waiting for a condition, and their verdicts
(exit 77: a piece is missing here)."""

import os
import shutil
import signal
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


BUS_LAUNCHERS = ["/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"]


def start_buses(started):
    """A session bus and an accessibility bus of the check's own, in this environment."""
    # Each in a session of its own, with none of the check's own output: what they start (the
    # services the bus activates) would otherwise keep the test runner's pipes open after the
    # check ends, and the runner would wait for them.
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           start_new_session=True)
    started.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        fail("no session bus")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    launcher = next((path for path in BUS_LAUNCHERS if os.path.exists(path)), None)
    if not launcher:
        skip("no at-spi-bus-launcher (package at-spi2-core)")
    started.append(subprocess.Popen([launcher, "--launch-immediately"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True))


def reader_environment(home, host, port, dropped=()):
    """The program's environment for a check through the accessibility bus: its bridge on
    without a reader, its start page from the local server, no platform chosen."""
    environment = dict(os.environ)
    for name in ("QT_QPA_PLATFORM", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY") + tuple(dropped):
        environment.pop(name, None)
    environment.update({
        "HOME": home, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QTWEBENGINE_CHROMIUM_FLAGS": engine_flags(host, port),
    })
    if os.geteuid() == 0:
        environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return environment


def stop_all(started):
    """Ends what a check started, last first; asked first, so servers remove their sockets.
    A process started in a session of its own goes with everything it started."""

    def send(process, signal_number):
        try:  # its group, which outlives the process itself
            os.killpg(process.pid, signal_number)
            return
        except ProcessLookupError:
            pass
        try:
            process.send_signal(signal_number)
        except ProcessLookupError:
            pass

    for process in reversed(started):
        send(process, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            send(process, signal.SIGKILL)
            process.wait()
        send(process, signal.SIGKILL)  # what it started and left behind


def need_reader_tools(tools):
    """Skips (77) unless the tools and the reader's bindings (pyatspi) are installed."""
    for tool in tools:
        if not shutil.which(tool):
            skip("no " + tool)
    try:
        import gi  # noqa: F401
        import pyatspi  # noqa: F401  (only checks that it is there)
    except ImportError:
        skip("no pyatspi (package python3-pyatspi)")
