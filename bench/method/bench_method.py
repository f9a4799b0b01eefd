#!/usr/bin/env python3
"""IsUser over a long listing, timed through the component as a host calls it, with the trace
going to /dev/null, a file or a pipe (and for the DLL under Wine, to standard output closed, and
to no standard output at all, as in a program without a console: the host's --no-stdout);
node-routeros receiving the same listing in the same run.

    bench_method.py --node-modules DIR [--build build] [--baseline OTHER-BUILD ...] [--users 100000]
                    [--runs 3] [--wine-runs 2] [--only native|wine] [--sink pipe ...] [--rounds 1]
                    [--floor] [--cyrillic] [--json FILE]
    bench_method.py --remove-user [--sessions 10000] ...
    bench_method.py --store [--store-entries 1000000] [--rounds 3] [--only native|wine] [--json FILE]

--floor times what no client can beat: the listing received bare over a logged-in socket (9
times, the median), and writing as many bytes as each call's trace to a file, both to a new
file each time and appended call after call to one file, as the host's calls append to theirs
(a growing file costs the kernel more); each case is then set against them.

--cyrillic lists users named гость-000001... in code page 1251 instead (the hosts run under
ru_RU.UTF-8): every name of the listing holds characters above ASCII.

--remove-user times RemoveUser of a name the router does not hold instead (every listing read
whole, nothing removed, so each call does the same work), on a hotspot with --sessions active
sessions and on the same hotspot without any: the difference is what the active-session listing
costs a RemoveUser.

--store follows the connection's word store through one long listing and the short ones after
it: one host process logs in to a hotspot of one user and --store-entries cookies, calls
RemoveUser of a name the router does not hold (the user listing of one entry, the cookie listing
whole, the empty session listing), then IsUser of the user 21 times (a listing of one entry
each); the host's resident memory is read after Init, after the RemoveUser and after the last
IsUser, with its peak (the host's `memory`). The trace goes nowhere (/dev/null natively, no
standard output under Wine).

Each case's line also gives the first call of each process apart from the later ones: the first
listing on a connection grows its word store, the later ones reuse it.

--baseline runs every case on a second build tree too (the same layout: linux-x64/ with the host
programs and the .so, windows-x86/ with the DLL), one after the other, and prints the speed-up;
given again, on a third and more. --rounds runs each case's builds in turn that many times, so
that a shared machine's changing load falls on every build alike; each build's median is then
over all its calls. --sink keeps only the sinks named (/dev/null, file, pipe).

Each measured case is one host process (mkhost-linux-x64 with MK-linux-x64-testhooks.so, or
mkhost-win-x86.exe with MK-windows-x86-testhooks.dll under Wine): the test hooks record the
waits instead of sleeping them, Init logs in, then IsUser of the last user runs RUNS times; the
host's own `elapsed` gives each call's time, and the median is reported. Peak memory is the
host process's peak RSS (wait4). The pipe is read by this script into one 1 MiB buffer, over and over.
"""

import argparse
import contextlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))

from simulator import Simulator  # noqa: E402


CYRILLIC = "\u0433\u043e\u0441\u0442\u044c-%06d"  # гость-000001


def script(port, name, runs, method="IsUser", answer="true"):
    lines = ["hooks", "create", "init", "call Init 127.0.0.1 i:%d admin \"\"" % port,
             "expect returned true, result bool true"]
    for _ in range(runs):
        lines += ["call %s %s" % (method, name), "expect returned true, result bool " + answer, "elapsed"]
    return "\n".join(lines + ["destroy", ""])


def bare_receive_ms(port, runs):
    """The floor: the same listing asked for and received over a logged-in socket, nothing decoded."""
    from api_client import Client  # noqa: E402
    from framing import sentence  # noqa: E402
    times = []
    with Client(port) as client:
        client.classic_login()
        request = sentence(b"/ip/hotspot/user/print")
        chunk = bytearray(1 << 16)
        end = sentence(b"!done")
        for _ in range(runs):
            start = time.perf_counter()
            client.sock.sendall(request)
            tail = b""
            total = 0
            while not tail.endswith(end):
                got = client.sock.recv_into(chunk)
                total += got
                tail = (tail + bytes(chunk[:got]))[-len(end):]
            times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times), total


def write_file_ms(size, work, runs, appended=False):
    """Writing size bytes to a file in 64 KiB writes, as the trace of a call goes out: to a new
    file each time, or (appended) one call after another to one file, as the host's calls do."""
    piece = b"x" * (1 << 16)
    times = []
    path = os.path.join(work, "floor.txt")
    fd = None
    for _ in range(runs):
        start = time.perf_counter()
        if fd is None:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        left = size
        while left > 0:
            left -= os.write(fd, piece[:min(left, len(piece))])
        if not appended:
            os.close(fd)
            fd = None
        times.append((time.perf_counter() - start) * 1000.0)
        if not appended:
            os.unlink(path)
    if fd is not None:
        os.close(fd)
        os.unlink(path)
    return statistics.median(times)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_host(target, build, script_path, out_path, sink, work, host_build=None):
    """host_build: the build whose host program runs (the library is build's): the "none" case
    needs a host that knows --no-stdout."""
    host_build = host_build or build
    if target == "native":
        command = [os.path.join(host_build, "linux-x64", "tools", "host", "mkhost-linux-x64"),
                   os.path.join(build, "linux-x64", "MK-linux-x64-testhooks.so"), script_path, "--out", out_path]
    else:
        command = [os.path.join(REPO, "scripts", "wine-run.sh"), "x86",
                   os.path.join(host_build, "linux-x64", "tools", "host", "mkhost-win-x86.exe"),
                   windows_path(os.path.join(build, "windows-x86", "MK-windows-x86-testhooks.dll")),
                   windows_path(script_path), "--out", windows_path(out_path)]
    drained = [0]
    reader = None
    if sink == "closed":
        command = ["sh", "-c", 'exec "$@" >&-', "sh"] + command
        stdout = None
    elif sink == "none":
        command.append("--no-stdout")
        stdout = open(os.devnull, "wb")
    elif sink == "/dev/null":
        stdout = open(os.devnull, "wb")
    elif sink == "file":
        stdout = open(os.path.join(work, "trace.txt"), "wb")
    else:
        read_end, write_end = os.pipe()
        stdout = os.fdopen(write_end, "wb")

        def drain():
            chunk = bytearray(1 << 20)
            while True:
                got = os.readv(read_end, [chunk])
                if not got:
                    break
                drained[0] += got
            os.close(read_end)

        reader = threading.Thread(target=drain)
        reader.start()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL, cwd=work)
    if stdout:
        stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if reader:
        reader.join()
    trace_bytes = drained[0] if sink == "pipe" else (
        os.path.getsize(os.path.join(work, "trace.txt")) if sink == "file" else None)
    with open(out_path, encoding="utf-8", errors="replace") as f:
        output = f.read().split("\n")
    if process.returncode != 0:
        sys.exit("%s to %s failed (exit %s):\n%s" % (target, sink, process.returncode, "\n".join(output[-10:])))
    times = [int(line.split()[1]) for line in output if line.startswith("elapsed ")]
    return {"ms": statistics.median(times), "ms_all": times, "peak_rss_kib": usage.ru_maxrss,
            "trace_bytes": trace_bytes}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--node-modules", help="where node-routeros is installed (leave out: no node run)")
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--baseline", action="append", default=[],
                        help="a build tree to measure beside --build, e.g. of the commit before a change (repeatable)")
    parser.add_argument("--sink", action="append", choices=("/dev/null", "file", "pipe", "closed", "none"),
                        help="only these sinks (repeatable)")
    parser.add_argument("--users", type=int, default=100000)
    parser.add_argument("--wine-null-users", type=int, help="users of the DLL's /dev/null case (--users)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--wine-runs", type=int, default=2)
    parser.add_argument("--node-runs", type=int, default=5)
    parser.add_argument("--only", choices=("native", "wine"))
    parser.add_argument("--floor", action="store_true",
                        help="also time the bare receive of the listing and writing the trace's bytes to a file")
    parser.add_argument("--json", help="also write the figures here")
    parser.add_argument("--cyrillic", action="store_true", help="users гость-000001... in 1251, under ru_RU.UTF-8")
    parser.add_argument("--remove-user", action="store_true", help="RemoveUser with and without active sessions")
    parser.add_argument("--sessions", type=int, default=10000)
    parser.add_argument("--store", action="store_true",
                        help="the word store's memory through a long listing and short ones after it")
    parser.add_argument("--store-entries", type=int, default=1000000)
    parser.add_argument("--rounds", type=int,
                        help="each case's builds run in turn this many times (1; with --remove-user: processes a "
                             "hotspot, in turn, 5)")
    args = parser.parse_args()
    if args.remove_user:
        args.rounds = args.rounds or 5
        return remove_user_costs(args)
    if args.store:
        return store_memory(args)
    rounds = args.rounds or 1
    cases = []
    if args.only != "wine":
        cases += [("native", sink, args.users, args.runs) for sink in ("/dev/null", "file", "pipe")]
    if args.only != "native":
        cases += [("wine-x86", sink, args.users, args.wine_runs) for sink in ("file", "pipe", "closed", "none")]
        cases.append(("wine-x86", "/dev/null", args.wine_null_users or args.users, args.wine_runs))
    results = {"cases": []}
    if args.sink:
        cases = [c for c in cases if c[1] in args.sink]
    baselines = [("baseline" if len(args.baseline) == 1 else "baseline%d" % (i + 1), b)
                 for i, b in enumerate(args.baseline)]
    builds = [("now", args.build)] + baselines
    with tempfile.TemporaryDirectory(prefix="mk-bench-") as work:
        for users in sorted({c[2] for c in cases}, reverse=True):
            listing = ["--many-users", str(users)]
            if args.cyrillic:
                os.environ["LC_ALL"] = "ru_RU.UTF-8"  # the hosts' code page 1251
                seed = os.path.join(work, "users.json")
                with open(seed, "w") as f:
                    json.dump({"encoding": "cp1251", "users": [CYRILLIC % i for i in range(1, users + 1)]}, f)
                listing = ["--seed", seed]
            with Simulator(["--version", "6.40", "--no-default-trial"] + listing) as sim:
                if users == args.users and args.floor:
                    floor_ms, floor_bytes = bare_receive_ms(sim.port, 9)
                    results["floor"] = {"receive_ms": floor_ms, "reply_bytes": floor_bytes}
                    print("floor     bare receive of the listing (%d bytes): median %.1f ms" % (floor_bytes, floor_ms),
                          flush=True)
                if users == args.users and args.node_modules:
                    done = subprocess.run(["node", os.path.join(REPO, "bench", "peer", "peer_client.js"),
                                           args.node_modules, str(sim.port), str(args.node_runs), "1"],
                                          stdout=subprocess.PIPE, check=True)
                    results["node"] = json.loads(done.stdout)
                for target, sink, n, runs in cases:
                    if n != users:
                        continue
                    script_path = os.path.join(work, "bench.mkh")
                    with open(script_path, "w") as f:
                        last = "".join("\\u%04X" % ord(c) for c in CYRILLIC % n) if args.cyrillic else "guest-%06d" % n
                        f.write(script(sim.port, last, runs))
                    runs_of = {label: [] for label, _ in builds}
                    for _ in range(rounds):
                        for label, build in builds:
                            runs_of[label].append(
                                run_host(target, build, script_path, os.path.join(work, "out.txt"), sink, work,
                                         args.build))
                            if os.path.exists(os.path.join(work, "trace.txt")):
                                os.unlink(os.path.join(work, "trace.txt"))
                    for label, _ in builds:
                        figures = runs_of[label][-1]
                        figures["calls_a_process"] = len(figures["ms_all"])
                        figures["ms_all"] = [ms for run in runs_of[label] for ms in run["ms_all"]]
                        figures["ms"] = statistics.median(figures["ms_all"])
                        figures["peak_rss_kib"] = statistics.median(run["peak_rss_kib"] for run in runs_of[label])
                        figures.update(target=target, sink=sink, users=n, build=label)
                        results["cases"].append(figures)
                        firsts = [run["ms_all"][0] for run in runs_of[label]]
                        later = [ms for run in runs_of[label] for ms in run["ms_all"][1:]]
                        figures["first_ms"] = statistics.median(firsts)
                        figures["later_ms"] = statistics.median(later) if later else None
                        print("%-9s %-9s %-9s %7d users  IsUser median %8.0f ms  (%s)  peak RSS %6.1f MiB" % (
                            label, target, sink, n, figures["ms"], " ".join(map(str, figures["ms_all"])),
                            figures["peak_rss_kib"] / 1024.0), flush=True)
                        if later:
                            print("          first call of a process %.0f ms, later calls %.0f ms: %.2fx" % (
                                figures["first_ms"], figures["later_ms"],
                                figures["first_ms"] / max(figures["later_ms"], 1)), flush=True)
                    after = results["cases"][-len(builds)]
                    for before in results["cases"][len(results["cases"]) - len(builds) + 1:]:
                        print("          %s to %s: %.1fx faster than %s, peak RSS %+.1f MiB" % (
                            target, sink, before["ms"] / max(after["ms"], 1), before["build"],
                            (after["peak_rss_kib"] - before["peak_rss_kib"]) / 1024.0), flush=True)
    floor = results.get("floor")
    if floor:
        for case in results["cases"]:
            if case["users"] != args.users or case["build"] != "now":
                continue
            line = "%s to %s: %.1f× the bare receive" % (case["target"], case["sink"], case["ms"] / floor["receive_ms"])
            if case["sink"] in ("file", "pipe") and case.get("trace_bytes"):
                per_call = case["trace_bytes"] // case["calls_a_process"]  # the Init's few lines aside
                written = write_file_ms(per_call, tempfile.gettempdir(), 5)
                appended = write_file_ms(per_call, tempfile.gettempdir(), case["calls_a_process"], appended=True)
                line += ", %.2f× the bare receive plus writing one call's %d trace bytes to a new file (%.0f ms)" % (
                    case["ms"] / (floor["receive_ms"] + written), per_call, written)
                line += ", %.2f× it plus appending them after the earlier calls' as the host does (%.0f ms)" % (
                    case["ms"] / (floor["receive_ms"] + appended), appended)
            print(line + "; peak RSS %.2f× the reply's bytes" % (case["peak_rss_kib"] * 1024.0 / floor["reply_bytes"]))
    node = results.get("node")
    if node:
        print("node-routeros  %d entries received and parsed: median %.0f ms, RSS %.1f MiB after the listing" % (
            node["entries"], node["listing_ms"], node["rss_kib_after_listing"] / 1024.0))
        for case in results["cases"]:
            if case["users"] == args.users and case["build"] == "now":
                print("node-routeros / MK, %s to %s: %.1f" % (case["target"], case["sink"], node["listing_ms"] / case["ms"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


def remove_user_costs(args):
    """RemoveUser nobody on four hotspots (--users users or none, --sessions sessions or none), run in
    turn round after round so that a shared machine's load falls on all four alike."""
    targets = [("native", "/dev/null", args.runs), ("native", "file", args.runs), ("native", "pipe", args.runs),
               ("wine-x86", "file", args.wine_runs), ("wine-x86", "pipe", args.wine_runs)]
    targets = [t for t in targets if args.only is None or t[0].startswith(args.only)]
    hotspots = [(args.users, args.sessions), (args.users, 0), (0, args.sessions), (0, 0)]
    results = {"cases": []}
    with tempfile.TemporaryDirectory(prefix="mk-bench-") as work, contextlib.ExitStack() as stack:
        sims = [stack.enter_context(Simulator(["--version", "6.40", "--no-default-trial", "--many-users", str(u),
                                               "--many-sessions", str(n)])) for u, n in hotspots]
        script_path = os.path.join(work, "bench.mkh")
        for target, sink, runs in targets:
            times = {hotspot: [] for hotspot in hotspots}
            rss = {hotspot: [] for hotspot in hotspots}
            for _ in range(args.rounds):
                for hotspot, sim in zip(hotspots, sims):
                    with open(script_path, "w") as f:
                        f.write(script(sim.port, "nobody", runs, "RemoveUser", "false"))
                    figures = run_host(target, args.build, script_path, os.path.join(work, "out.txt"), sink, work)
                    times[hotspot] += figures["ms_all"]
                    rss[hotspot].append(figures["peak_rss_kib"])
                    if os.path.exists(os.path.join(work, "trace.txt")):
                        os.unlink(os.path.join(work, "trace.txt"))
            median = {h: statistics.median(times[h]) for h in hotspots}
            for users, sessions in hotspots:
                results["cases"].append({"target": target, "sink": sink, "users": users, "sessions": sessions,
                                         "ms": median[(users, sessions)], "ms_all": times[(users, sessions)],
                                         "peak_rss_kib": statistics.median(rss[(users, sessions)])})
                print("%-9s %-9s %7d users %6d sessions  RemoveUser median %8.1f ms  peak RSS %6.1f MiB" % (
                    target, sink, users, sessions, median[(users, sessions)],
                    statistics.median(rss[(users, sessions)]) / 1024.0), flush=True)
            alone = median[hotspots[2]] - median[hotspots[3]]
            print("%s to %s: %d sessions listed and walked alone %+.1f ms; with %d users %+.1f ms (%+.0f%%)" % (
                target, sink, args.sessions, alone, args.users, median[hotspots[0]] - median[hotspots[1]],
                100.0 * (median[hotspots[0]] - median[hotspots[1]]) / median[hotspots[1]]), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


def store_memory(args):
    """One long listing, then 21 short ones, on one connection: the host's memory after each step."""
    steps = ["call RemoveUser nobody", "expect returned true, result bool false", "elapsed", "memory"]
    steps += ["call IsUser guest-000001", "expect returned true, result bool true", "elapsed"] * 21 + ["memory"]
    targets = [("native", "/dev/null"), ("wine-x86", "none")]
    targets = [t for t in targets if args.only is None or t[0].startswith(args.only)]
    builds = [("now", args.build)] + [("baseline%d" % (i + 1) if len(args.baseline) > 1 else "baseline", b)
                                      for i, b in enumerate(args.baseline)]
    results = {"cases": []}
    with tempfile.TemporaryDirectory(prefix="mk-bench-") as work, \
            Simulator(["--version", "6.40", "--no-default-trial", "--many-users", "1",
                       "--many-cookies", str(args.store_entries)], start_timeout=600) as sim:
        script_path = os.path.join(work, "bench.mkh")
        with open(script_path, "w") as f:
            f.write("\n".join(["hooks", "create", "init", 'call Init 127.0.0.1 i:%d admin ""' % sim.port,
                               "expect returned true, result bool true", "memory"] + steps + ["destroy", ""]))
        for target, sink in targets:
            for _ in range(args.rounds or 3):
                for label, build in builds:
                    out_path = os.path.join(work, "out.txt")
                    figures = run_host(target, build, script_path, out_path, sink, work, args.build)
                    with open(out_path, encoding="utf-8", errors="replace") as f:
                        memory = [line.split() for line in f.read().split("\n") if line.startswith("memory rss")]
                    kib = [(int(m[2]), int(m[5])) for m in memory]
                    case = {"target": target, "build": label, "entries": args.store_entries,
                            "rss_kib": [r for r, _ in kib], "peak_kib": kib[-1][1],
                            "long_ms": figures["ms_all"][0], "short_ms": statistics.median(figures["ms_all"][1:])}
                    results["cases"].append(case)
                    print("%-9s %-9s RSS after Init %6.1f MiB, after the long listing %6.1f MiB, after 21 short "
                          "ones %6.1f MiB; peak %6.1f MiB; RemoveUser %d ms, IsUser %d ms" % (
                              label, target, kib[0][0] / 1024.0, kib[1][0] / 1024.0, kib[2][0] / 1024.0,
                              kib[-1][1] / 1024.0, case["long_ms"], case["short_ms"]), flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
