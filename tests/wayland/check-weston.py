#!/usr/bin/env python3
"""The program on a Wayland desktop: under Weston's headless backend with XWayland, as a
Wayland session offers both. With an X server there it runs on it, shows its start page, keeps
the Info window above its window and ends with exit code 0 when closed as a window manager
closes it; with Wayland alone it runs on Wayland. The Info button is pressed through the
accessibility bus: Weston's headless backend has no input devices, and XTest input takes
XWayland down there. Usage: check-weston.py PROGRAM HOST [SCREENSHOT_FOLDER]
Exit 77: a piece is missing here."""

import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from local_site import (fail, need_reader_tools, reader_environment, serve,  # noqa: E402
                        skip, start_buses, stop_all, wait_for)

PROGRAM, HOST = os.path.abspath(sys.argv[1]), sys.argv[2]
SHOTS = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
TITLE = "Tamberly Preview Browser + Start"
PAGE = b"<!doctype html><title>Start</title><h1>Welcome to the start page</h1>"
SOCKET = "tamberly-weston"


def start_weston(folder, started):
    """Weston with XWayland on a runtime folder of its own; returns the X display."""
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    log = os.path.join(folder, "weston.log")
    # Screenshots need a renderer that draws and Weston's screenshooter, which --debug allows.
    extra = ["--use-pixman", "--debug"] if SHOTS else []
    started.append(subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--xwayland", "--idle-time=0",
         "--socket=" + SOCKET, "--width=1280", "--height=1024", "--log=" + log] + extra,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))

    def display():
        found = re.search(r"xserver listening on display (:\d+)", open(log).read())
        return found and found.group(1)

    return wait_for("XWayland display from Weston", display, timeout=60,
                    on_failure=lambda: print(open(log).read()))


def screenshot(name):
    if not SHOTS:
        return
    os.makedirs(SHOTS, exist_ok=True)
    before = set(os.listdir("."))
    subprocess.run(["weston-screenshooter"], timeout=60, check=True,
                   env=dict(os.environ, WAYLAND_DISPLAY=SOCKET))
    made = wait_for("screenshot " + name, lambda: [f for f in set(os.listdir(".")) - before
                                                   if f.endswith(".png")])
    shutil.move(made[0], os.path.join(SHOTS, name))
    print("screenshot: " + os.path.join(SHOTS, name))


def x_windows(display):
    """The top-level X windows, topmost first, each with the titles of it and its children."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout
    windows = []
    for line in tree.splitlines():
        found = re.match(r"^( +)(0x[0-9a-f]+) (\"[^\"]*\"|\(has no name\))", line)
        if not found:
            continue
        depth = len(found.group(1))
        if depth == 5:  # a child of the root
            windows.append([])
        if windows:
            windows[-1].append((found.group(2), found.group(3).strip('"')))
    return windows


def x_window(display, title):
    for index, window in enumerate(x_windows(display)):
        for identifier, name in window:
            if name == title:
                return index, int(identifier, 16)
    return None


def close_as_a_window_manager(display, window):
    """WM_DELETE_WINDOW, as a window manager's close button sends it."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        fail("cannot open the X display " + display)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.l[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def on_bus(pyatspi, pid, role, name):
    """The program's item of that role and name on the accessibility bus, if there."""
    def walk(node, depth):
        yield node
        if depth < 8:
            for child in node:
                if child is not None:
                    yield from walk(child, depth + 1)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return next((node for node in walk(app, 0)
                         if node.getRoleName() == role and node.name == name), None)
    return None


def start_program(folder, environment, started):
    log = open(os.path.join(folder, "program-%d.log" % len(started)), "w")
    program = subprocess.Popen([PROGRAM], cwd=folder, env=environment, stdout=log, stderr=log,
                               start_new_session=True)
    started.append(program)
    return program, lambda: print(open(log.name).read())


def press_info(pyatspi, program, show_log):
    info = wait_for("Info button on the bus", lambda: on_bus(pyatspi, program.pid, "push button",
                                                             "Info"), on_failure=show_log)
    info.queryAction().doAction(0)


def main():
    for tool in ("weston", "Xwayland"):
        if not shutil.which(tool):
            skip("no %s (package %s)" % (tool, tool.lower()))
    need_reader_tools(("dbus-daemon", "openssl", "xwininfo"))
    started = []
    folder = tempfile.mkdtemp(prefix="tamberly-weston-")
    os.chdir(folder)
    try:
        port = serve(folder, HOST, PAGE)
        display = start_weston(folder, started)
        start_buses(started)
        import pyatspi

        environment = reader_environment(folder, HOST, port, dropped=("DISPLAY",))
        environment["WAYLAND_DISPLAY"] = SOCKET

        # A Wayland session with XWayland: both displays are offered; the program takes X.
        begun = time.monotonic()
        program, show_log = start_program(folder, dict(environment, DISPLAY=display), started)
        main_window = wait_for("window with the start page on XWayland",
                               lambda: x_window(display, TITLE), on_failure=show_log)
        print("XWayland: start page shown after %.1f s" % (time.monotonic() - begun))
        screenshot("xwayland-start.png")
        press_info(pyatspi, program, show_log)
        wait_for("Info window on XWayland", lambda: x_window(display, "Info.."))

        def info_above():
            info, browser = x_window(display, "Info.."), x_window(display, TITLE)
            return info and browser and info[0] < browser[0]

        wait_for("Info window above the browser window", info_above,
                 on_failure=lambda: print(x_windows(display)))
        print("XWayland: Info window above the browser window")
        screenshot("xwayland-info.png")
        close_as_a_window_manager(display, main_window[1])
        try:
            code = program.wait(60)
        except subprocess.TimeoutExpired:
            show_log()
            fail("still running 60 s after its window was closed")
        if code != 0:
            show_log()
            fail("exit code %d after its window was closed" % code)
        wait_for("windows gone from XWayland",
                 lambda: not x_window(display, TITLE) and not x_window(display, "Info.."),
                 timeout=30, on_failure=lambda: print(x_windows(display)))
        print("XWayland: closed, exit code 0, its windows gone")

        # Wayland alone: no X server offered.
        begun = time.monotonic()
        program, show_log = start_program(folder, environment, started)
        wait_for("window with the start page on Wayland",
                 lambda: on_bus(pyatspi, program.pid, "frame", TITLE), on_failure=show_log)
        print("Wayland: start page shown after %.1f s" % (time.monotonic() - begun))
        if x_window(display, TITLE):
            fail("with Wayland alone the window is on X")
        press_info(pyatspi, program, show_log)
        wait_for("Info window on Wayland", lambda: on_bus(pyatspi, program.pid, "frame", "Info.."))
        print("Wayland: Info window shown")
        screenshot("wayland-info.png")
        if program.poll() is not None:
            show_log()
            fail("ended on its own with exit code %d" % program.returncode)
        print("PASS")
    finally:
        stop_all(started)
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


main()
