#!/usr/bin/env python3
"""One session under each standard output a Windows host may give the DLL, on one Wine host.

    standard_outputs.py --host wine-x86 --mkhost .../mkhost-win-x86.exe --library ...-testhooks.dll

A pipe first: its answers, its trace and the sentences the router got are what every other case
is held to. Where nobody can read the trace (NUL, descriptor 1 closed, which Wine hands over as
a handle to the current folder, no handle at all as in a program without a console) the answers
and the router's sentences are the pipe's; so they are when the host closes its standard
output's handle after the DLL has loaded, and the router connection then takes that handle's
value. A host whose C runtime's stdout is opened on a file later gets the trace from the next
call on; a console shows the pipe's trace line for line. Then the pipe whose reader has gone, the
one nobody reads and the one read slowly, as on Linux (trace_output.py).
"""

import os
import pty
import re
import select
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import run_host  # noqa: E402
import trace_output  # noqa: E402
from simulator import Simulator  # noqa: E402

CHALLENGE = "00ff10ee20dd30cc40bb50aa60997088"

SESSION = """hooks
expect hooks installed
create
expect result nonzero, object new
init
expect bool true
call Init 127.0.0.1 i:{port} admin ""
expect returned true, result bool true
{between}
call Init 127.0.0.1 i:{port} admin ""
expect returned true, result bool true
call IsUser default-trial
expect returned true, result bool true
call AddUser guest1 pw
expect returned true, result bool true
call IsUser guest1
expect returned true, result bool true
destroy
expect long 0, object null
"""
SECOND = b"-- the second Init"

# name, standard output (pipe, null, closed, console), host options, what the host does between
# the two Inits (the second opens a new connection)
CASES = [
    ("a pipe", "pipe", [], "mark " + SECOND.decode()),
    ("NUL", "null", [], ""),
    ("descriptor 1 closed", "closed", [], ""),
    ("no handle", "pipe", ["--no-stdout"], ""),
    ("its handle closed by the host", "pipe", [], "close-stdout"),
    ("NUL, then a file", "null", [], "stdout-reopen {file}"),
    ("a console", "console", [], ""),
]
HOST_LINES = ("stdout closed", "stdout reopened")  # what the two host commands print
PIPE_CASES = ("reader gone", "nobody reads", "reads slowly")  # of trace_output.py


def read_all(fd, timeout):
    data = b""
    while select.select([fd], [], [], timeout)[0]:
        try:
            got = os.read(fd, 65536)
        except OSError:  # a console's reading end once the host has gone
            break
        if not got:
            break
        data += got
    return data


def as_console_shows(data):
    """The text a console's bytes show: Wine's console writes cursor and erase sequences around
    the text, a blank as a cursor step now and then, and the terminal turns each LF into CR LF."""
    text = re.sub(rb"\x1b\[\?25[lh]", b"", data)
    text = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), text)
    text = text.replace(b"\x1b[K", b"").replace(b"\r\r\n", b"\n").replace(b"\r\n", b"\n")
    return [line.rstrip(b" ") for line in text.split(b"\n")]


def run_case(args, work, sim, stdout, options, between):
    """Runs the session; answers the host's result lines, the trace seen on standard output, the
    trace in the file of `stdout-reopen`, and the host's standard error."""
    later_file = os.path.join(work, "later.txt")
    script_path = os.path.join(work, "session.mkh")
    out_path = os.path.join(work, "out.txt")
    later_word = '"%s"' % run_host.windows_path(later_file).replace("\\", "\\\\")  # \\ is one \ to the host
    text = SESSION.format(between=between.format(file=later_word), port=sim.port)
    with open(script_path, "w", encoding="utf-8") as f:
        f.write(text)
    command = run_host.host_command(args.host, os.path.abspath(args.mkhost), os.path.abspath(args.library),
                                    script_path, out_path) + options
    if stdout == "closed":
        command = ["sh", "-c", 'exec "$@" >&-', "sh"] + command
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    trace = b""
    if stdout == "console":
        leader, terminal = pty.openpty()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=terminal, stderr=subprocess.PIPE,
                                   cwd=work, env=env)
        os.close(terminal)
        trace = read_all(leader, args.timeout)
        os.close(leader)
        _, stderr = process.communicate(timeout=args.timeout)
    else:
        target = subprocess.DEVNULL if stdout == "null" else (None if stdout == "closed" else subprocess.PIPE)
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=target, stderr=subprocess.PIPE,
                              timeout=args.timeout, cwd=work, env=env)
        trace, stderr = done.stdout or b"", done.stderr
    with open(out_path, encoding="utf-8", errors="replace") as f:
        results = [line for line in f.read().split("\n") if line and line not in HOST_LINES]
    later = b""
    if os.path.exists(later_file):
        with open(later_file, "rb") as f:
            later = f.read()
    return results, trace, later, stderr


def check_case(stdout, options, between, reference, outcome, received):
    results, trace, later, _ = outcome
    ref_results, ref_trace, _, _ = reference[0]
    failures = []
    if results != ref_results:
        failures.append("the answers %r, not the pipe's %r" % (results, ref_results))
    if received != reference[1]:
        failures.append("the router got %r, not the pipe's %r" % (received, reference[1]))
    before = reference[0][1].partition(SECOND + b"\n")[0]
    if "--no-stdout" in options and trace:
        failures.append("the pipe got %d bytes of trace from a library that has no handle to it" % len(trace))
    if between == "close-stdout" and trace != before:
        failures.append("the pipe got %d bytes, not the pipe's %d before the handle was closed" % (len(trace), len(before)))
    ref_trace = ref_trace.replace(SECOND + b"\n", b"")
    if stdout == "console" and as_console_shows(trace) != as_console_shows(ref_trace):
        shown, wanted = as_console_shows(trace), as_console_shows(ref_trace)
        first = next((i for i, (a, b) in enumerate(zip(shown, wanted)) if a != b), min(len(shown), len(wanted)))
        failures.append("the console shows %d lines, the pipe's trace %d; line %d: %r, not %r" % (
            len(shown), len(wanted), first + 1, shown[first:first + 1], wanted[first:first + 1]))
    if between.startswith("stdout-reopen"):
        after = reference[0][1].partition(SECOND + b"\n")[2]
        if later != after:
            failures.append("the file opened after the first Init holds %d bytes, not the pipe's %d after it" % (
                len(later), len(after)))
    return failures


def main():
    args = run_host.driver_arguments(__doc__, 120).parse_args()
    ok = True
    reference = None
    with tempfile.TemporaryDirectory(prefix="mk-stdout-") as work:
        for name, stdout, options, between in CASES:
            with Simulator(["--version", "6.40", "--challenge", CHALLENGE]) as sim:
                outcome = run_case(args, work, sim, stdout, options, between)
                received = sim.received()
            if reference is None:
                reference = (outcome, received)
                failures = [] if SECOND + b"\n" in outcome[1] else ["the pipe got no trace"]
            else:
                failures = check_case(stdout, options, between, reference, outcome, received)
            print("=== %s: %s" % (name, "FAILED" if failures else "ok"), flush=True)
            if failures:
                ok = False
                print("\n".join(failures))
                print("--- stderr\n%s" % outcome[3].decode("utf-8", "replace"))
    pipes = [(name, case) for name, case in trace_output.CASES if name in PIPE_CASES]
    return 0 if trace_output.run_cases(args, pipes) and ok else 1


if __name__ == "__main__":
    sys.exit(main())
