#!/usr/bin/env python3
"""The library's trace into a standard output that takes nothing, on one Linux host program.

    trace_output.py --host native --mkhost ... --library ...-testhooks.so

reader gone: standard output is a pipe whose read end is closed. The host lives on (no
SIGPIPE) and every call answers as it should.
nobody reads: standard output is a pipe filled to the brim before the host starts. Init and
IsUser come back within the silence time-out and a margin; once the pipe is read again the
trace goes on, and one line says how much of it was left out.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import run_host  # noqa: E402
from simulator import Simulator  # noqa: E402

SILENCE_MS = 1000
MARGIN_MS = 3000  # a loaded machine; a slow run's longer --timeout (valgrind) widens it alike
DEFAULT_TIMEOUT = 120
LEFT_OUT = re.compile(rb"^Trace: (\d+) bytes left out, the output took none in time\r?$", re.M)

CALLS = """hooks
expect hooks installed
timeouts 1500 {silence}
expect timeouts set
create
expect result nonzero, object new
init
expect bool true
call Init 127.0.0.1 i:{port} admin ""
expect returned true, result bool true
took < {bound}
call IsUser default-trial
expect returned true, result bool true
took < {bound}
elapsed
"""

AFTER = """mark the pipe is read again
call AddUser guest1 pw
expect returned true, result bool true
destroy
expect long 0, object null
"""


class HostProgram:
    """The host program on a script, its standard output the given descriptor."""

    def __init__(self, args, script, stdout):
        self.work = tempfile.TemporaryDirectory(prefix="mkhost-")
        self.sim = Simulator(["--version", "6.40"]).start()
        script_path = os.path.join(self.work.name, "script.mkh")
        self.out_path = os.path.join(self.work.name, "out.txt")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script.replace("{port}", str(self.sim.port)))
        command = run_host.host_command(args.host, os.path.abspath(args.mkhost), os.path.abspath(args.library),
                                        script_path, self.out_path)
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                        cwd=self.work.name)

    def output(self):
        if not os.path.exists(self.out_path):
            return ""
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait(self, timeout):
        try:
            _, stderr = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, stderr = self.process.communicate()
            return "the host did not finish within %s s" % timeout, stderr
        return None, stderr

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.sim.stop()
        self.work.cleanup()


def calls(args):
    margin = int(MARGIN_MS * max(1.0, args.timeout / DEFAULT_TIMEOUT))
    return CALLS.replace("{silence}", str(SILENCE_MS)).replace("{bound}", str(SILENCE_MS + margin))


def reader_gone(args):
    read_end, write_end = os.pipe()
    os.close(read_end)
    host = HostProgram(args, calls(args) + AFTER.replace("mark the pipe is read again\n", ""), write_end)
    os.close(write_end)
    try:
        problem, stderr = host.wait(args.timeout)
        failures = [problem] if problem else []
        if host.process.returncode != 0:
            failures.append("the host ended with %s (-13: killed by SIGPIPE)" % host.process.returncode)
        return failures, host.output(), stderr
    finally:
        host.close()


def nobody_reads(args):
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"f" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    host = HostProgram(args, calls(args) + AFTER, write_end)
    os.close(write_end)
    failures = []
    try:
        deadline = time.monotonic() + args.timeout
        while "elapsed " not in host.output() and host.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if "elapsed " not in host.output():
            failures.append("IsUser did not come back while nobody read the trace")
        read = []
        reader = threading.Thread(target=lambda: read.append(b"".join(iter(lambda: os.read(read_end, 65536), b""))))
        reader.start()
        problem, stderr = host.wait(args.timeout)
        reader.join()
        trace = read[0] if read else b""
        if problem:
            failures.append(problem)
        if host.process.returncode != 0:
            failures.append("the host ended with %s" % host.process.returncode)
        if not trace.startswith(b"f" * filled):
            failures.append("the pipe's first bytes are not what filled it")
        trace = trace[filled:]
        windows = args.host.startswith("wine-")  # the DLL's text mode writes CR LF; the host's mark, LF
        notes = LEFT_OUT.findall(trace)
        if len(notes) != 1 or int(notes[0]) <= 0:
            failures.append("wanted one line counting what was left out, got %s" % notes)
        for line in (b"the pipe is read again\n", b"Closing socket\r\n" if windows else b"Closing socket\n"):
            if line not in trace:
                failures.append("the trace lacks %r once the pipe is read again" % line)
        return failures, host.output(), stderr + b"\n--- trace after the filler\n" + trace[-3000:]
    finally:
        os.close(read_end)
        host.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, choices=run_host.HOSTS)
    parser.add_argument("--mkhost", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    ok = True
    for name, case in (("reader gone", reader_gone), ("nobody reads", nobody_reads)):
        failures, output, stderr = case(args)
        print("=== %s: %s" % (name, "FAILED" if failures else "ok"))
        if failures:
            ok = False
            print("\n".join(failures))
            print("--- results\n%s\n--- stderr\n%s" % (output, stderr.decode("utf-8", "replace")))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
