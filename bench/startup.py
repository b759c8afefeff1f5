#!/usr/bin/env python3
"""Start-up time and memory of the browser against a bare engine window (the floor).

Two floors: "floor" draws as Qt chooses by default (OpenGL, through a software rasteriser
where there is no GPU driver), "floor-sw" on the path our program takes where there is no GPU
driver (QT_QUICK_BACKEND=software QT_XCB_GL_INTEGRATION=none), so ours against floor-sw is our
own work alone. Each start also records when the page's server first heard the request, and
the steps every program marks on standard error (TAMBERLY_STARTUP_MARKS): the medians of both
are reported per program.

On one virtual display (Xvfb) the programs are started in turn, A B A B ..., each with a
fresh HOME and working folder, and both open the same page from a local https server under
the maker's host name. For each start it records the time from launch until the window's
caption holds the page's title, and a second later the memory of the whole process tree:
USS and PSS summed from /proc/<pid>/smaps_rollup, and (as root) the tree's anonymous and
shared memory with every page counted once, which unlike the other two does not change with
whatever else runs on the machine. Programs are compared by the ratios of the same round; for
time to title the median ratio comes with its 95 % interval, which says whether one run can
tell the two apart.

With --history N our program runs twice in every round: with an empty adressen.txt and with
one of N addresses (without the start address, so the start also adds it and saves them all)
in its working folder. With --start-in-history as well, both files begin with the start
address, as every history the program wrote itself does, and the start saves nothing.

With --second-start every start is followed by another on the profile the first left behind
(the browser's folder and the floor's), reported as "<program> again".

With --accessibility the floor also runs with QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY set, as
our program sets it for every start ("floor+a11y"): with no screen reader on the display, the
pair shows what the setting costs until a reader asks.

With --one-zygote "floor-sw" also runs with the engine's switch that leaves out its second
zygote, as our program starts the engine ("floor-sw 1z"), and ours is compared with it too.

    bench/startup.py [--build build-bench] [--rounds 9] [--history 100000 [--start-in-history]]
                     [--second-start] [--accessibility] [--one-zygote]

Both programs share a session bus the driver starts (dbus-daemon), as on a desktop;
--no-session-bus leaves it out.

Needs Xvfb and openssl, and bench_caption built beside the floor. As root the engine's sandbox
is turned off for both programs, as the engine requires.
"""

import argparse
import array
import http.server
import math
import os
import random
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HOST = "www.tamberly.com"
TITLE = "Tamberly bench page"
PAGE = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{TITLE}</title>
<style>body {{ font-family: sans-serif; margin: 2em; }}</style></head>
<body><h1>Welcome</h1>
<p>{"A paragraph of plain text to lay out and paint. " * 40}</p>
</body></html>
""".encode()


def log(*args):
    print(*args, file=sys.stderr, flush=True)


REQUESTS = []  # monotonic seconds of every request for the page


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path in ("/", "/index.html"):
            REQUESTS.append(time.monotonic())
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


def start_server(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
         "-keyout", key, "-out", cert, "-subj", f"/CN={HOST}",
         "-addext", f"subjectAltName=DNS:{HOST}"],
        check=True, capture_output=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def make_history(path, entries, rng):
    """Distinct addresses of about 50 characters, as the program writes them (CR LF)."""
    words = ["news", "shop", "mail", "weather", "maps", "forum", "wiki", "bank", "travel",
             "sport", "music", "video", "docs", "support", "library", "garden", "kitchen"]
    tlds = ["com", "nl", "be", "org", "net", "de", "eu"]
    seen = set()
    lines = []
    while len(lines) < entries:
        a = "https://" if rng.random() < 0.8 else "http://"
        a += "www." if rng.random() < 0.67 else ""
        a += rng.choice(words) + (("-" + rng.choice(words)) if rng.random() < 0.5 else "")
        a += "." + rng.choice(tlds)
        for _ in range(rng.randrange(5)):
            a += f"/{rng.choice(words)}{rng.randrange(1000)}"
        if rng.random() < 1 / 3:
            a += f"?id={rng.getrandbits(32):x}"
        if a.lower() not in seen and HOST not in a:
            seen.add(a.lower())
            lines.append(a)
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())


def start_session_bus():
    """A session bus of the run's own, as every desktop session has one. Without it each
    program's first question on the bus (the accessibility bridge's) waits for libdbus to try
    and start a bus. None where dbus-daemon is missing."""
    try:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except OSError:
        return None, None
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        return None, None
    return bus, address


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def tree_memory(root):
    """USS and PSS of the process and all its descendants, in KiB, and the processes."""
    uss = pss = 0
    pids = descendants(root)
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                # "Name:   123 kB" lines; the first line names the address range.
                kib = {line.split(":", 1)[0]: int(line.split()[1])
                       for line in f if line.rstrip().endswith(" kB")}
        except OSError:
            continue
        uss += kib.get("Private_Clean", 0) + kib.get("Private_Dirty", 0)
        pss += kib.get("Pss", 0)
    return uss, pss, pids


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PRESENT, FILE_OR_SHARED, PFN_MASK = 1 << 63, 1 << 61, (1 << 55) - 1


def tree_anonymous_memory(pids):
    """KiB of the anonymous and shared memory of the processes, every page counted once.

    USS and PSS of library pages depend on what else runs: a page of the engine's library
    is private while no other program maps it and shared as soon as another engine runs
    (the other developers' tests on this machine do). The memory the programs allocate
    themselves does not: the heap and other anonymous pages (copies of file pages they
    wrote to included) and the shared memory between the engine's processes, each physical
    page once however many of the tree's processes map it. Needs root for the page frame
    numbers; None otherwise.
    """
    pages = set()
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps") as smaps, \
                    open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                start = end = 0
                shared_memory = False
                for line in smaps:
                    fields = line.split()
                    if not fields[0].endswith(":"):
                        start, end = (int(x, 16) for x in fields[0].split("-"))
                        name = fields[5] if len(fields) > 5 else ""
                        shared_memory = name.startswith(("/dev/shm/", "/memfd:", "/SYSV"))
                    elif fields[0] == "Rss:" and fields[1] != "0":
                        entries = array.array("Q")
                        try:
                            entries.frombytes(os.pread(pagemap.fileno(),
                                                       (end - start) // PAGE_SIZE * 8,
                                                       start // PAGE_SIZE * 8))
                        except OSError:
                            continue
                        pages.update(e & PFN_MASK for e in entries if e & PRESENT and (
                            shared_memory or not e & FILE_OR_SHARED))
        except OSError:
            continue
    pages.discard(0)
    if not pages:
        return None  # no page frame numbers without root
    return len(pages) * PAGE_SIZE // 1024


def run_once(program, caption_watch, env_base, display, work_root, history, timeout, run_dir=None,
             extra_env=None):
    """One start: seconds to the title, and the tree's memory a second after it.

    Without run_dir the start has a fresh home and working folder, removed afterwards; with
    one, it starts on what an earlier start there left (the profile above all) and keeps it.
    """
    keep = run_dir is not None
    run_dir = run_dir or tempfile.mkdtemp(prefix="run-", dir=work_root)
    home, cwd = os.path.join(run_dir, "home"), os.path.join(run_dir, "work")
    runtime = os.path.join(run_dir, "runtime")
    for d in (home, cwd, runtime):
        os.makedirs(d, mode=0o700, exist_ok=True)
    kept_history = os.path.join(cwd, "adressen.txt")
    if history is not None and not (keep and os.path.exists(kept_history)):
        shutil.copyfile(history, kept_history)
    env = dict(env_base, HOME=home, XDG_RUNTIME_DIR=runtime, TMPDIR=run_dir, DISPLAY=display)
    env.update(extra_env or {})

    env["TAMBERLY_STARTUP_MARKS"] = "1"
    errors = open(os.path.join(run_dir, "stderr.log"), "w+")
    # Watching the display before the program starts: the server tells of the caption's
    # every change as it happens, nothing is polled.
    watch = subprocess.Popen([caption_watch, TITLE], env=env, stdout=subprocess.PIPE, text=True)
    proc = give_up = None
    try:
        if watch.stdout.readline().strip() != "ready":
            raise RuntimeError("bench_caption could not watch the display")
        give_up = threading.Timer(timeout, watch.kill)
        give_up.daemon = True
        give_up.start()
        start = time.monotonic()
        proc = subprocess.Popen(program, cwd=cwd, env=env, start_new_session=True,
                                stdout=subprocess.DEVNULL, stderr=errors)
        seen = watch.stdout.readline().split()
        if not seen:
            raise RuntimeError(f"{program[0]}: the caption never showed the title")
        elapsed = float(seen[0]) - start
        asked = next(((t - start) for t in REQUESTS if t >= start), None)
        time.sleep(1.0)
        uss, pss, pids = tree_memory(proc.pid)
        errors.seek(0)
        marks = {}
        for line in errors:
            fields = line.split(maxsplit=2)
            if len(fields) == 3 and fields[0] == "startup-mark":
                marks.setdefault(fields[2].strip(), float(fields[1]) / 1000 - start)
        return elapsed, uss, pss, tree_anonymous_memory(pids), len(pids), asked, marks
    finally:
        errors.close()
        if give_up:
            give_up.cancel()
        watch.kill()
        watch.wait()
        if proc is not None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()
            # Give the group's last processes time to go before the next start.
            time.sleep(0.5)
        if not keep:
            shutil.rmtree(run_dir, ignore_errors=True)


def summary(values):
    return min(values), statistics.median(values), max(values)


def median_interval(values, level=0.95):
    """The order statistics that hold the median with the given confidence, from the binomial
    distribution alone (no assumption about the values' own): None for too few values."""
    ordered = sorted(values)
    n = len(ordered)
    tail = (1 - level) / 2
    below, k = 0.0, 0
    while k < n and below + math.comb(n, k) / 2**n <= tail:
        below += math.comb(n, k) / 2**n
        k += 1
    return None if k == 0 else (ordered[k - 1], ordered[n - k])


def machine():
    with open("/proc/cpuinfo") as f:
        cpu = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")),
                   "unknown CPU")
    with open("/proc/meminfo") as f:
        ram = int(f.readline().split()[1]) / 1024 / 1024
    try:
        qt = subprocess.run(["qtpaths6", "--qt-version"], capture_output=True,
                            text=True).stdout.strip()
    except OSError:
        qt = "?"
    return f"{cpu}, {os.cpu_count()} cores, {ram:.1f} GiB RAM, Qt {qt}"


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


METRICS = ["time to title (ms)", "tree USS (MiB)", "tree PSS (MiB)", "anon+shm once (MiB)",
           "first request (ms)"]


def report(results, args, pairs):
    metrics = [i for i, _ in enumerate(METRICS)
               if all(r[i] is not None for runs in results.values() for r in runs)]
    print(machine())
    print(f"{args.rounds} rounds after {args.warmup} warm-up: min / median / max")
    print(f"{'program':>20}" + "".join(f" {METRICS[i]:>22}" for i in metrics))
    for name, runs in results.items():
        cells = []
        for i in metrics:
            lo, mid, hi = summary([r[i] for r in runs])
            digits = 0 if i == 0 else 1
            cells.append(f"{lo:6.{digits}f} {mid:6.{digits}f} {hi:6.{digits}f}")
        print(f"{name:>20}" + "".join(f" {c:>22}" for c in cells))

    def paired(a, b, i):
        return summary([x[i] / y[i] for x, y in zip(results[a], results[b])])

    print("paired ratios (same round): min / median / max")
    for a, b in pairs:
        print(f"  {a + ' / ' + b:>36}: " + "  ".join(
            f"{METRICS[i].split(' (')[0]} " + " / ".join(f"{v:.3f}" for v in paired(a, b, i))
            for i in metrics))
    print("median of the paired time-to-title ratios, 95 % interval (order statistics):")
    for a, b in pairs:
        interval = median_interval([x[0] / y[0] for x, y in zip(results[a], results[b])])
        print(f"  {a + ' / ' + b:>36}: " +
              ("too few rounds" if interval is None else "%.3f to %.3f" % interval))


def report_marks(marks):
    """Median milliseconds from launch to each step a program marked, in the steps' order."""
    print("steps marked (median ms from launch):")
    for name, runs in marks.items():
        steps = {}
        for run in runs:
            for step, seconds in run.items():
                steps.setdefault(step, []).append(seconds * 1000)
        if steps:
            cells = sorted((statistics.median(v), step) for step, v in steps.items())
            print(f"  {name:>16}: " + ", ".join(f"{step} {ms:.1f}" for ms, step in cells))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build-bench"),
                        help="build folder holding shell/ and bench/ (default ../build-bench)")
    parser.add_argument("--rounds", type=int, default=7, help="measured rounds (default 7)")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured rounds first")
    parser.add_argument("--history", type=int, default=0,
                        help="also run ours with an adressen.txt of this many addresses")
    parser.add_argument("--start-in-history", action="store_true",
                        help="both histories begin with the start address, as every history "
                        "the program wrote itself does, so the start saves nothing")
    parser.add_argument("--second-start", action="store_true",
                        help="follow every start with one on the profile it left")
    parser.add_argument("--accessibility", action="store_true",
                        help="also run the floor with page contents on the accessibility bus")
    parser.add_argument("--one-zygote", action="store_true",
                        help="also run floor-sw without the engine's second zygote, as ours")
    parser.add_argument("--no-session-bus", action="store_true",
                        help="start the programs without a session bus")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds per start")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    floor = os.path.join(build, "bench", "bench_floor")
    ours = os.path.join(build, "shell", "tamberly-preview-browser")
    caption_watch = os.path.join(build, "bench", "bench_caption")
    for path in (floor, ours, caption_watch):
        if not os.access(path, os.X_OK):
            sys.exit(f"not built: {path}")

    work_root = tempfile.mkdtemp(prefix="tamberly-startup-")
    xvfb = bus = None
    try:
        server = start_server(work_root)
        port = server.server_address[1]
        xvfb, display = start_display()

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "QTWEBENGINE_", "WAYLAND_", "DBUS_"))}
        if not args.no_session_bus:
            bus, address = start_session_bus()
            if address:
                env["DBUS_SESSION_BUS_ADDRESS"] = address
            else:
                log("no dbus-daemon: the programs run without a session bus")
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = (
            f'--disable-gpu "--host-resolver-rules=MAP {HOST} 127.0.0.1:{port}" '
            "--ignore-certificate-errors")
        if os.geteuid() == 0:
            # The engine will not start its sandbox as root; the programs never turn it off.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"

        programs = [("floor", [floor, f"https://{HOST}/"], None),
                    ("floor-sw", [floor, f"https://{HOST}/"], None), ("ours", [ours], None)]
        if args.history:
            empty = os.path.join(work_root, "adressen-empty.txt")
            full = os.path.join(work_root, "adressen-full.txt")
            make_history(full, args.history, random.Random(args.history))
            if args.start_in_history:
                first = f"https://{HOST}\r\n".encode()
                with open(full, "rb") as f:
                    rest = f.read()
                with open(full, "wb") as f:
                    f.write(first + rest)
            with open(empty, "wb") as f:
                f.write(first if args.start_in_history else b"")
            programs = [programs[0], programs[1], ("ours", [ours], empty),
                        (f"ours+{args.history}", [ours], full)]

        # Every program of ours against both floors, the long history against the empty one,
        # and each second start against the floors'.
        names = [name for name, _, _ in programs]
        own = names[2:]
        pairs = [(n, floor_name) for n in own for floor_name in names[:2]] + (
            [(own[1], own[0])] if len(own) > 1 else [])
        extra_env = {"floor-sw": {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"}}
        if args.accessibility:
            programs.append(("floor+a11y", programs[0][1], None))
            extra_env["floor+a11y"] = {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY": "1"}
            names.append("floor+a11y")
            pairs.append(("floor+a11y", "floor"))
        if args.one_zygote:
            programs.append(("floor-sw 1z", programs[0][1], None))
            extra_env["floor-sw 1z"] = dict(
                extra_env["floor-sw"],
                QTWEBENGINE_CHROMIUM_FLAGS=env["QTWEBENGINE_CHROMIUM_FLAGS"] +
                " --no-unsandboxed-zygote")
            names.append("floor-sw 1z")
            pairs += [(n, "floor-sw 1z") for n in own] + [("floor-sw 1z", "floor-sw")]
        starts = [(name, None) for name in names]
        if args.second_start:
            pairs += [(n + " again", f + " again") for n in own for f in names[:2]]
            if len(own) > 1:
                pairs.append((own[1] + " again", own[0] + " again"))
            if args.one_zygote:
                pairs += [(n + " again", "floor-sw 1z again") for n in own]
            starts = [(name, kept) for name in names for kept in (False, True)]
        commands = {name: (command, history) for name, command, history in programs}

        load_before = loadavg()
        log(f"display {display}, server 127.0.0.1:{port}, load average {load_before}")
        results = {name + (" again" if kept else ""): [] for name, kept in starts}
        marks = {label: [] for label in results}
        for round_ in range(args.warmup + args.rounds):
            run_dir = None
            for name, kept in starts:
                command, history = commands[name]
                if kept is False:  # the first of two starts on one profile
                    run_dir = tempfile.mkdtemp(prefix="run-", dir=work_root)
                t, uss, pss, once, count, asked, marked = run_once(
                    command, caption_watch, env, display, work_root, history, args.timeout,
                    run_dir if kept is not None else None, extra_env.get(name))
                if kept:
                    shutil.rmtree(run_dir, ignore_errors=True)
                label = name + (" again" if kept else "")
                log(f"round {round_ - args.warmup + 1:>2} {label:>16}: {t * 1000:6.0f} ms  "
                    f"USS {uss / 1024:6.1f}  PSS {pss / 1024:6.1f}  "
                    + (f"anon+shm {once / 1024:6.1f} " if once is not None else "")
                    + f"MiB  ({count} processes, load {loadavg()})"
                    + ("  warm-up" if round_ < args.warmup else ""))
                if round_ >= args.warmup:
                    results[label].append((t * 1000, uss / 1024, pss / 1024, once and once / 1024,
                                           asked and asked * 1000))
                    marks[label].append(marked)
        log(f"load average after: {loadavg()}")
        print("session bus: " + ("the run's own" if "DBUS_SESSION_BUS_ADDRESS" in env else "none"))
        report(results, args, pairs)
        report_marks(marks)
        print(f"load average before / after: {load_before} / {loadavg()}")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        if bus:
            bus.terminate()
            bus.wait()
        shutil.rmtree(work_root, ignore_errors=True)


if __name__ == "__main__":
    main()
