#!/usr/bin/env python3
"""Runs a host script on one host program: native (Linux x86_64), linux-x86 (Linux i386),
bullseye-amd64 or bullseye-i386 (the Linux host inside a Debian 11 root, scripts/old-root.sh),
arm64 (Linux ARM64 under qemu-user, scripts/arm64-run.sh), wine-x86 or wine-x64.

    run_host.py --host wine-x86 --mkhost build/.../mkhost-win-x86.exe \
                --library build/windows-x86/MK-windows-x86.dll script.mkh

The host's result lines, the library's standard output (its trace) and standard error are
captured; the run fails when the host exits nonzero (a failed `expect`, a script error, a
crash) or when a check of this driver fails. Lines of the script this driver handles itself
(they become comments before the host sees the script, so line numbers stay):

    sim ARGS...            start the router simulator with these arguments first
    trace-has LINE         the trace holds exactly this line   (trace-lacks LINE: it does not)
    trace-start TEXT       a trace line begins with TEXT
    trace-count N LINE     the trace holds this line exactly N times
    trace-large            the trace goes to a file, and only the lines the trace checks name are
                           kept (a flood's trace is too long to hold)
    stderr-has LINE        standard error holds exactly this line (stderr-lacks, stderr-start)
    stderr-into-trace      standard error goes into the trace's pipe, so that the trace checks
                           see both streams' lines in the order they were written
    sim-sentence W1 W2...  the simulator received this sentence (words split on blanks)
    sim-commands           the sentences the simulator received outside the login are exactly
    sim-command W1 W2...   the sim-command lines that follow, in order (\\xHH gives one byte,
                           \\s a blank)
    sim-connections N      the simulator accepted exactly N connections
    trace-sequence A || B  the trace holds these lines in this order (others may come between)
    trace-run FILE         the trace holds the lines of FILE (beside the script) one after another
    trace-forms FILE       every trace line matches one of the regular expressions of FILE, one a line
    on HOSTS LINE          LINE (one of the above) only on these hosts: native (every Linux
                           host, arm64 among them), wine, wine-x86, wine-x64, comma-separated (`on wine stderr-has ...`)

Every Wine run has a display: the checkout's one lasting virtual display (scripts/wine-display.sh).
In the rest of the script {port} is the simulator's port, {free_port} a loopback port on
which nothing listens, {sim_host} the simulator's address.

As a module: run_script(host, mkhost, library, text, script_dir=...) -> HostRun (output, trace, stderr,
received, router_log, failures, ok) for drivers that check more; told(name, run) prints a case's line.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))

HOSTS = ("native", "linux-x86", "bullseye-amd64", "bullseye-i386", "arm64", "wine-x86", "wine-x64")
DRIVER_DIRECTIVES = ("sim", "trace-has", "trace-lacks", "trace-start", "trace-count", "stderr-has", "stderr-lacks",
                     "stderr-start", "sim-sentence", "trace-large", "sim-commands", "sim-command", "sim-connections",
                     "trace-sequence", "trace-run", "trace-forms", "stderr-into-trace")


class HostRun:
    def __init__(self):
        self.returncode = None
        self.output = []  # the host's result lines
        self.stdout = b""  # the library's standard output as it came
        self.trace = []  # the same, line by line
        self.stderr = []
        self.received = None  # the simulator's sentences (lists of bytes), when one ran
        self.router_log = None  # its log's entries, (conn, topics, message bytes)
        self.connections = None  # the connections it accepted
        self.failures = []  # what the driver's own checks found
        self.command = []

    @property
    def ok(self):
        return self.returncode == 0 and not self.failures

    def report(self, with_trace=True):
        parts = ["$ " + " ".join(shlex.quote(c) for c in self.command),
                 "--- host output (exit %s)" % self.returncode] + self.output
        if with_trace:
            parts += ["--- library stdout (trace)"] + self.trace
        parts += ["--- stderr"] + self.stderr
        if self.received is not None:
            parts += ["--- simulator received"] + [" ".join(w.decode("latin-1") for w in s) for s in self.received]
        if self.router_log:
            parts += ["--- router log"] + ["%d %s %s" % (c, t, m.decode("latin-1")) for c, t, m in self.router_log]
        if self.failures:
            parts += ["--- driver checks failed"] + self.failures
        return "\n".join(parts)


def windows_path(path):
    """A Unix path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def on_host(hosts, host):
    """native names every Linux host (the i386, ARM64 and old-root ones too), wine both Wine hosts."""
    wine = host is not None and host.startswith("wine-")
    return any(h == host or (h == "wine" and wine) or (h == "native" and not wine) for h in hosts.split(","))


def split_directives(text, host=None):
    """The script with driver lines turned into comments, and those lines as (word, rest)."""
    lines, directives = [], []
    for line in text.split("\n"):
        stripped = line.strip()
        word, _, rest = stripped.partition(" ")
        if word == "on":
            hosts, _, line = rest.partition(" ")
            word, _, rest = line.strip().partition(" ")
            if word not in DRIVER_DIRECTIVES:
                raise ValueError("on %s: %r is not a driver line" % (hosts, word))
            lines.append("# (driver) " + word)  # the rest may hold what the host would read as escapes
            if on_host(hosts, host):
                directives.append((word, rest.strip()))
            continue
        if word in DRIVER_DIRECTIVES:
            directives.append((word, rest.strip()))
            lines.append("# (driver) " + word)  # the rest may hold what the host would read as escapes
        else:
            lines.append(line)
    return "\n".join(lines), directives


def substitute(text, values):
    return re.sub(r"\{(port|free_port|sim_host)\}", lambda m: str(values[m.group(1)]), text)


def host_command(host, mkhost, library, script_path, out_path):
    if host in ("native", "linux-x86"):
        command = [mkhost, library, script_path, "--out", out_path]
    elif host == "arm64":
        command = [os.path.join(REPO, "scripts", "arm64-run.sh"), mkhost, library, script_path, "--out", out_path]
    elif host.startswith("bullseye-"):
        command = [os.path.join(REPO, "scripts", "old-root.sh"), host.split("-")[1], "run",
                   mkhost, library, script_path, "--out", out_path]
    else:
        bits = host.split("-")[1]
        command = [os.path.join(REPO, "scripts", "wine-run.sh"), bits, mkhost, windows_path(library),
                   windows_path(script_path), "--out", windows_path(out_path)]
    return command


def lines_of(data):
    text = data.decode("utf-8", "replace").replace("\r\n", "\n")
    return text.split("\n")[:-1] if text.endswith("\n") else (text.split("\n") if text else [])


def named_lines(path, wanted):
    """The lines of the file that are in wanted, in order (read a line at a time: such a trace
    may not fit in memory as a list of lines)."""
    kept = []
    if not wanted:
        return kept
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            line = line[:-1] if line.endswith("\r") else line
            if line in wanted:
                kept.append(line)
    return kept


def lines_named(directives):
    wanted = set()
    for word, rest in directives:
        if word in ("trace-has", "trace-lacks"):
            wanted.add(rest)
        elif word == "trace-count":
            wanted.add(rest.partition(" ")[2])
        elif word == "trace-sequence":
            wanted.update(part.strip() for part in rest.split("||"))
    return wanted


def sentence_bytes(text):
    """Words split on blanks; \\xHH is one byte, \\s a blank; the rest is latin-1."""
    words = []
    for word in text.split():
        word = word.replace("\\s", " ")
        data = re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), word)
        words.append(data.encode("latin-1"))
    return words


def is_subsequence(wanted, lines):
    position = 0
    for line in lines:
        if position < len(wanted) and line == wanted[position]:
            position += 1
    return position == len(wanted), position


def contains_run(wanted, lines):
    for start in range(len(lines) - len(wanted) + 1):
        if lines[start:start + len(wanted)] == wanted:
            return True
    return False


def check(run, directives, script_dir):
    expected_commands = None
    for word, rest in directives:
        if word == "trace-has" and rest not in run.trace:
            run.failures.append("no trace line %r" % rest)
        elif word == "trace-lacks" and rest in run.trace:
            run.failures.append("unwanted trace line %r" % rest)
        elif word == "trace-start" and not any(t.startswith(rest) for t in run.trace):
            run.failures.append("no trace line starting %r" % rest)
        elif word == "trace-count":
            number, _, line = rest.partition(" ")
            if run.trace.count(line) != int(number):
                run.failures.append("trace line %r %d times, not %s" % (line, run.trace.count(line), number))
        elif word == "stderr-has" and rest not in run.stderr:
            run.failures.append("no stderr line %r" % rest)
        elif word == "stderr-lacks" and rest in run.stderr:
            run.failures.append("unwanted stderr line %r" % rest)
        elif word == "stderr-start" and not any(t.startswith(rest) for t in run.stderr):
            run.failures.append("no stderr line starting %r" % rest)
        elif word == "sim-sentence":
            wanted = [w.encode("latin-1") for w in rest.split()]
            if run.received is None or wanted not in run.received:
                run.failures.append("the simulator did not receive %r" % rest)
        elif word == "sim-commands":
            expected_commands = []
        elif word == "sim-connections":
            if run.connections != int(rest):
                run.failures.append("the simulator accepted %s connections, not %s" % (run.connections, rest))
        elif word == "sim-command":
            if expected_commands is None:
                run.failures.append("sim-command without sim-commands before it")
                return
            expected_commands.append(sentence_bytes(rest))
        elif word == "trace-sequence":
            wanted = [part.strip() for part in rest.split("||")]
            found, position = is_subsequence(wanted, run.trace)
            if not found:
                run.failures.append("trace lines not in order %r: lost at %r" % (wanted, wanted[position]))
        elif word == "trace-run":
            with open(os.path.join(script_dir, rest), encoding="utf-8") as f:
                wanted = f.read().split("\n")
            if wanted and wanted[-1] == "":
                wanted.pop()
            if not contains_run(wanted, run.trace):
                run.failures.append("the trace does not hold the lines of %s one after another" % rest)
        elif word == "trace-forms":
            with open(os.path.join(script_dir, rest), encoding="utf-8") as f:
                forms = [re.compile(line) for line in f.read().split("\n") if line and not line.startswith("#")]
            odd = [line for line in run.trace if not any(form.fullmatch(line) for form in forms)]
            if odd:
                run.failures.append("%d trace lines of no known form, the first %r" % (len(odd), odd[0][:200]))
    if expected_commands is not None:
        received = [s for s in (run.received or []) if not (s and s[0] == b"/login")]
        if received != expected_commands:
            run.failures.append("the simulator received %r, wanted %r" % (received, expected_commands))


def never_started(host, done, out_path, trace_file):
    """A Wine run that ended non-zero before the host program opened its output file or wrote
    anything: the program never started (the host opens its output file first thing)."""
    wrote = bool(done.stdout) or bool(done.stderr) or (trace_file is not None and os.fstat(trace_file.fileno()).st_size > 0)
    return host.startswith("wine-") and done.returncode != 0 and not wrote and not os.path.exists(out_path)


def run_script(host, mkhost, library, text, sim_args=None, timeout=120, kept_lines=(), script_dir=None,
               command_prefix=None, stdout_file=False):
    """Runs script text on a host; sim_args (a list) starts the simulator as a `sim` line does.
    kept_lines: more trace lines a trace-large run keeps, for the caller's own checks.
    script_dir: where trace-run and trace-forms find their files (default: this folder).
    command_prefix: a command the host program's command line is handed to (unshare ...).
    stdout_file: the library's standard output is a file, read back whole, not a pipe."""
    if host not in HOSTS:
        raise ValueError("host must be one of %s" % ", ".join(HOSTS))
    run = HostRun()
    mkhost, library = os.path.abspath(mkhost), os.path.abspath(library)
    for path, what in ((mkhost, "host program"), (library, "library")):
        if not os.path.isfile(path):
            run.failures.append("the %s %s is missing; build it first (README: the build command)" % (what, path))
    if run.failures:
        return run
    text, directives = split_directives(text, host)
    for word, rest in directives:
        if word == "sim":
            sim_args = (sim_args or []) + shlex.split(rest)
    from simulator import Simulator, free_unused_port
    values = {"free_port": free_unused_port(), "sim_host": "127.0.0.1", "port": "{port}"}
    sim = Simulator(sim_args) if sim_args is not None else None
    large = any(word == "trace-large" for word, _ in directives)
    merged = any(word == "stderr-into-trace" for word, _ in directives)
    errors = subprocess.STDOUT if merged else subprocess.PIPE
    with tempfile.TemporaryDirectory(prefix="mkhost-") as work:
        script_path = os.path.join(work, "script.mkh")
        out_path = os.path.join(work, "out.txt")
        trace_path = os.path.join(work, "trace.txt")
        try:
            if sim:
                sim.start()
                values["port"] = sim.port
                values["sim_host"] = sim.host
            with open(script_path, "w", encoding="utf-8") as f:
                f.write(substitute(text, values))
            run.command = list(command_prefix or []) + host_command(host, mkhost, library, script_path, out_path)
            env = dict(os.environ)
            env.pop("DISPLAY", None)  # Wine runs get the shared virtual display from wine-env.sh
            trace_file = open(trace_path, "wb") if large or stdout_file else None
            try:
                done = subprocess.run(run.command, stdin=subprocess.DEVNULL, stdout=trace_file or subprocess.PIPE,
                                      stderr=errors, timeout=timeout, cwd=work, env=env)
                if never_started(host, done, out_path, trace_file):
                    # Wine itself, now and then, fails to start a program (exit 1, not a byte
                    # written, the host's output file never opened): nothing of the script ran.
                    sys.stderr.write("run_host: Wine did not start the host program; running it again\n")
                    done = subprocess.run(run.command, stdin=subprocess.DEVNULL,
                                          stdout=trace_file or subprocess.PIPE, stderr=errors,
                                          timeout=timeout, cwd=work, env=env)
                run.returncode = done.returncode
                run.stdout = done.stdout or b""  # empty when a trace-large run sent it to a file
                run.trace, run.stderr = lines_of(done.stdout or b""), lines_of(done.stderr or b"")
            except subprocess.TimeoutExpired as e:
                run.returncode = "timeout"
                run.trace, run.stderr = lines_of(e.stdout or b""), lines_of(e.stderr or b"")
                run.failures.append("the host did not finish within %s s" % timeout)
            finally:
                if trace_file:
                    trace_file.close()
                    if stdout_file:
                        with open(trace_path, "rb") as f:
                            run.stdout = f.read()
                        run.trace = lines_of(run.stdout)
                    else:
                        run.trace = named_lines(trace_path, lines_named(directives) | set(kept_lines))
            if sim:
                run.received = sim.received()
                run.router_log = sim.log()
                run.connections = sim.connections()
        finally:
            if sim:
                sim.stop()
        if os.path.exists(out_path):
            with open(out_path, "rb") as f:
                run.output = lines_of(f.read())
    check(run, directives, script_dir or HERE)
    return run


def told(name, run):
    """Prints a driver's line for one case, `=== name: ok` or FAILED and the run's report; returns run.ok."""
    print("=== %s: %s" % (name, "ok" if run.ok else "FAILED"))
    if not run.ok:
        print(run.report())
    return run.ok


def driver_arguments(description, timeout):
    """The parser of the arguments mk_host_test passes every driver: --host, --mkhost, --library, --timeout."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, choices=HOSTS)
    parser.add_argument("--mkhost", required=True, help="the host program for that host")
    parser.add_argument("--library", required=True, help="the add-in library (.so or .dll)")
    parser.add_argument("--timeout", type=float, default=timeout, help="seconds a run may take")
    return parser


def main():
    parser = driver_arguments(__doc__, 120)
    parser.add_argument("--sim", help="start the router simulator with these arguments (one string)")
    parser.add_argument("script")
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as f:
        text = f.read()
    sim_args = shlex.split(args.sim) if args.sim is not None else None
    run = run_script(args.host, args.mkhost, args.library, text, sim_args, args.timeout,
                     script_dir=os.path.dirname(os.path.abspath(args.script)))
    print(run.report())
    if not run.ok:
        print("FAILED: %s on %s" % (os.path.basename(args.script), args.host))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
