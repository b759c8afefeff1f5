#!/usr/bin/env python3
"""The program as a screen reader meets it: through the real accessibility bus (AT-SPI) on a
display and session bus of its own, the main window, the find bar and a heading of the start
page, read the way a reader reads them. Prints what it read. Exit 77: a piece is missing here."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from local_site import (fail, need_reader_tools, reader_environment, serve,  # noqa: E402
                        start_buses, stop_all, wait_for)

PROGRAM, HOST = os.path.abspath(sys.argv[1]), sys.argv[2]
HEADING = "Welcome to the start page"
ALERT = "Your changes were saved."
# Q in the page opens the page's alert, as a page's own shortcut would.
PAGE = (
    "<!doctype html><title>Start</title><h1>%s</h1><p>apple pear apple</p><script>"
    "document.onkeydown = e => { if (e.key === 'q') alert('%s'); };</script>" % (HEADING, ALERT)
).encode()


def start_display(started):
    # Far above the numbers other X servers take first (Weston's XWayland starts at :0): one
    # that had just ended could still remove the lock and socket of a display it left.
    number = next((n for n in range(200, 400) if not os.path.exists("/tmp/.X%d-lock" % n)
                   and not os.path.exists("/tmp/.X11-unix/X%d" % n)), None)
    if number is None:
        fail("no free display number")
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0",
                             "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    started.append(xvfb)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        fail("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    # Seen a few times in some dozens of runs: the program, started right after Xvfb gave its
    # number, could not connect, though Xvfb was up and listening when looked at later. The
    # program starts once a client gets in.
    wait_for("display :%s letting a client in" % number, lambda: subprocess.run(
        ["xdotool", "getdisplaygeometry"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL).returncode == 0, timeout=20)


def describe(node):
    text = '%s "%s"' % (node.getRoleName(), node.name)
    try:
        value = node.queryText().getText(0, -1)
        if value and value != node.name:
            text += ' text "%s"' % value
    except NotImplementedError:
        pass
    if node.description:
        text += ' description "%s"' % node.description
    states = node.getState()
    import pyatspi
    for state, word in ((pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_CHECKED, "checked"),
                        (pyatspi.STATE_SHOWING, "showing")):
        if states.contains(state):
            text += " " + word
    return text


def walk(node, depth=0, limit=12):
    yield depth, node
    if depth < limit:
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1, limit)


def show(title, root, keep=lambda depth, node: True):
    print(title)
    for depth, node in walk(root):
        if keep(depth, node):
            print("  " * (depth + 1) + describe(node))


def find(root, role, name=None):
    for _, node in walk(root):
        if (role is None or node.getRoleName() == role) and (name is None or node.name == name):
            return node
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), check=True)


def main():
    need_reader_tools(("Xvfb", "dbus-daemon", "openssl", "xdotool"))
    started = []
    folder = tempfile.mkdtemp(prefix="tamberly-atspi-")
    try:
        port = serve(folder, HOST, PAGE)
        start_display(started)
        start_buses(started)
        import pyatspi

        environment = reader_environment(folder, HOST, port, dropped=("WAYLAND_DISPLAY",))
        environment["XDG_RUNTIME_DIR"] = folder
        output = open(os.path.join(folder, "program.log"), "w")
        program = subprocess.Popen([PROGRAM], cwd=folder, env=environment, start_new_session=True,
                                   stdout=output,
                                   stderr=output)
        started.append(program)

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.get_process_id() == program.pid:
                    return app
            return None

        app = wait_for("program on the bus", application,
                       on_failure=lambda: print(open(output.name).read()))
        def main_window():
            # The engine's own offscreen windows are frames of the program too.
            for frame in app:
                if frame is not None and find(frame, "combo box", "Address"):
                    return frame
            return None

        window = wait_for("main window", main_window,
                          on_failure=lambda: show("What the reader found:", app))
        heading = wait_for("heading of the start page", lambda: find(window, "heading", HEADING),
                           on_failure=lambda: show("What the reader found:", window))
        print("Reader's view of the main window (page contents to the heading):")
        show("", window, lambda depth, node: node.getRoleName() not in ("paragraph", "static")
             and depth < 9)
        box = find(window, "combo box", "Address")
        if box is None:
            fail("no combo box named Address")
        print("Page heading: " + describe(heading))

        # No window manager here: the window is given the keyboard as a click would.
        x_window = wait_for("X window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(program.pid)],
            capture_output=True, text=True).stdout.split())
        for candidate in x_window:
            subprocess.run(["xdotool", "windowfocus", "--sync", candidate],
                           stderr=subprocess.DEVNULL)
            if "Address" in str([c.name for _, c in walk(window, limit=6)]):
                break
        heading.queryComponent().grabFocus()
        key("ctrl+f")
        def shown_bar():
            bar = find(window, None, "Find in page")
            return bar if bar and bar.getState().contains(pyatspi.STATE_SHOWING) else None

        bar = wait_for("find bar shown", shown_bar)
        # Typed only once the field has the keyboard, or the letters go to the page.
        field = wait_for("find field focused", lambda: next(
            (node for node in [find(bar, "text", "Find")]
             if node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)), None))
        subprocess.run(["xdotool", "type", "apple"], check=True)
        wait_for("match count", lambda: find(bar, "label", "1 of 2"))
        key("Return")
        wait_for("match count announced in the field",
                 lambda: field.description == "2 of 2")
        show("Reader's view of the find bar:", bar)
        for role, name in (("push button", "Previous match"), ("push button", "Next match"),
                           ("push button", "Close find bar"), ("check box", "Match case"),
                           ("label", "2 of 2")):
            if find(bar, role, name) is None:
                fail('no %s "%s" in the find bar' % (role, name))

        # Back in the page, its alert: a dialog of the program's own, read as it opens.
        key("Escape")
        wait_for("find bar closed", lambda: not shown_bar())
        heading.queryComponent().grabFocus()
        key("q")

        def alert():
            for frame in app:
                if frame is not None and frame.getRoleName() == "dialog" and \
                        frame.getState().contains(pyatspi.STATE_SHOWING):
                    return frame
            return None

        dialog = wait_for("the page's alert", alert,
                          on_failure=lambda: show("What the reader found:", app,
                                                  lambda depth, node: depth < 2))
        show("Reader's view of the page's alert:", dialog)
        site = "https://" + HOST
        if dialog.name != "Message from " + site or dialog.description != ALERT:
            fail('alert read as "%s", "%s"' % (dialog.name, dialog.description))
        for role, name in (("label", ALERT), ("push button", "OK")):
            if find(dialog, role, name) is None:
                fail('no %s "%s" in the alert' % (role, name))
        # No window manager gives the dialog the keyboard here: OK is pressed as a reader does.
        find(dialog, "push button", "OK").queryAction().doAction(0)
        wait_for("alert closed", lambda: not alert())
        print("PASS")
    finally:
        stop_all(started)
        shutil.rmtree(folder, ignore_errors=True)


main()
