#!/usr/bin/env python3
"""The library's trace, and its lines on standard error, into outputs that take nothing, take
little, or are not there at all, on one Linux host program.

    trace_output.py --host native --mkhost ... --library ...-testhooks.so

Each case runs the host program on a script of its own against a simulator of its own:

reader gone: standard output is a pipe whose read end is closed. The host lives on (no
SIGPIPE) and every call answers as it should.
nobody reads: standard output is a pipe filled to the brim before the host starts. Init and
IsUser come back within the silence time-out and a margin; once the pipe is read again the
trace goes on, and one line says how much of it was left out.
stops reading mid-listing: a listing arrives over a slow link (2 bytes a segment, a millisecond
apart) and standard output's reader stops as it begins, so that the pipe fills halfway through
and the trace waits out the silence time-out while the router's bytes keep coming: IsUser still
answers True, the connection is kept for the next call, and one line says what was left out once
the pipe is read again.
reads slowly: standard output is read at 8 KB/s while IsUser reads a 3,000-user listing, four
times with its real one-second wait after each: the first call is held at most the silence
time-out (and a margin), every later one not at all (its wait, a second and a margin, far below
the time-out).
standard output closed, standard error closed: the host starts with descriptor 1, or 2, closed.
Init and IsUser answer True, and the simulator receives nothing but API sentences (a failed
Init of a second object writes its line on standard error meanwhile).
standard error's reader gone, nobody reads standard error: a failed Init's lines on standard
error (the real notice, not the test hooks') raise no SIGPIPE and hold the call at most the
silence time-out.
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
from simulator import Simulator, free_unused_port  # noqa: E402

SILENCE_MS = 1000
SLOW_SILENCE_MS = 4000  # the slow reader's: far above what a later call may take
MARGIN_MS = 3000  # a loaded machine; a slow run's longer --timeout (valgrind) widens it alike
DEFAULT_TIMEOUT = 120
SLOW_READER_BYTES_A_SECOND = 8192
LEFT_OUT = re.compile(rb"^Trace: (\d+) bytes left out, the output took none in time$", re.M)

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
call IsUser {user}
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

LATER_CALL = """call IsUser {user}
expect returned true, result bool true
took < {later}
elapsed
"""

# Object 0 logs in; object 1 fails to connect, which writes a line on standard error; object 0
# reads a listing on its connection.
TWO_OBJECTS = """hooks
timeouts 1500 {silence}
create
init
call Init 127.0.0.1 i:{port} admin ""
expect returned true, result bool true
use 1
create
init
call Init 127.0.0.1 i:{free_port} admin ""
expect returned true, result bool false
use 0
call IsUser default-trial
expect returned true, result bool true
call AddUser guest1 pw
expect returned true, result bool true
destroy
expect long 0, object null
use 1
destroy
expect long 0, object null
"""

# No test hooks: the notice is the real one, on standard error.
FAILED_INITS = """timeouts 1500 {silence}
create
init
call Init 127.0.0.1 i:{free_port} admin ""
expect returned true, result bool false
took < {bound}
call Init 127.0.0.1 i:{free_port} admin ""
expect returned true, result bool false
took < {bound}
destroy
expect long 0, object null
"""


def scale_of(args):
    return max(1.0, args.timeout / DEFAULT_TIMEOUT)


def filled_pipe():
    """A pipe with its write end filled to the brim: (read end, write end, bytes in it)."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"f" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end, filled


def closing(command, host, descriptor):
    """The host's command with the descriptor closed as the host program starts (inside the
    Debian 11 root for those hosts), and standard input too: the host's results file, which it
    opens first, takes descriptor 0 then and leaves the other free for the library."""
    wrapper = ["/bin/sh", "-c", 'exec "$0" "$@" 0<&- %d>&-' % descriptor]
    if host.startswith("bullseye-"):
        return command[:3] + wrapper + command[3:]  # old-root.sh ARCH run PROGRAM ...
    return wrapper + command


def api_shaped(sentence):
    """A command and its attribute words, as the library sends them: no trace text among them."""
    return bool(sentence) and sentence[0].startswith(b"/") and all(w[:1] in (b"=", b".", b"?") for w in sentence[1:])


class HostProgram:
    """The host program on a script, its standard output and error as given."""

    def __init__(self, args, script, stdout, stderr=subprocess.PIPE, sim_args=("--version", "6.40"), closed=None):
        self.work = tempfile.TemporaryDirectory(prefix="mkhost-")
        self.sim = Simulator(list(sim_args)).start()
        script_path = os.path.join(self.work.name, "script.mkh")
        self.out_path = os.path.join(self.work.name, "out.txt")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script.replace("{port}", str(self.sim.port)).replace("{free_port}", str(free_unused_port())))
        command = run_host.host_command(args.host, os.path.abspath(args.mkhost), os.path.abspath(args.library),
                                        script_path, self.out_path)
        if closed is not None:
            command = closing(command, args.host, closed)
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                        cwd=self.work.name)

    def output(self):
        if not os.path.exists(self.out_path):
            return ""
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for_output(self, text, count, timeout):
        """Until the host's results hold text count times, or it ends, or the time is up."""
        deadline = time.monotonic() + timeout
        while self.output().count(text) < count and self.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.output().count(text) >= count

    def wait(self, timeout):
        try:
            _, stderr = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, stderr = self.process.communicate()
            return "the host did not finish within %s s" % timeout, stderr or b""
        return None, stderr or b""

    def ended(self, problem):
        """The failures of a run that should have ended well."""
        failures = [problem] if problem else []
        if self.process.returncode != 0:
            code = self.process.returncode
            failures.append("the host ended with %s%s" % (code, " (killed by SIGPIPE)" if code == -13 else ""))
        return failures

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.sim.stop()
        self.work.cleanup()


class Reader(threading.Thread):
    """Reads a pipe to its end: slowly (bytes_a_second) until told to hurry, or at once; or,
    given stop_at, at once until the text holds it, then nothing until told to hurry."""

    def __init__(self, fd, bytes_a_second=None, stop_at=None):
        super().__init__()
        self.fd = fd
        self.pace = bytes_a_second
        self.stop_at = stop_at
        self.hurry = threading.Event()
        self.data = bytearray()

    def run(self):
        while True:
            if self.stop_at is not None and self.stop_at in self.data:
                self.hurry.wait()
            slow = self.pace is not None and not self.hurry.is_set()
            piece = os.read(self.fd, 1024 if slow else 65536)
            if not piece:
                return
            self.data += piece
            if slow:
                self.hurry.wait(len(piece) / self.pace)


def read_while_hosting(args, host, reader, calls):
    """Lets the reader read at once when the host's results show that many calls back (or it
    ended); then the failures of the host's end, what the reader read, and standard error."""
    failures = []
    if not host.wait_for_output("elapsed ", calls, args.timeout):
        failures.append("%d calls did not come back while the trace was not read at once" % calls)
    reader.hurry.set()
    problem, stderr = host.wait(args.timeout)
    reader.join()
    trace = bytes(reader.data)
    if args.host.startswith("wine-"):
        trace = trace.replace(b"\r\n", b"\n")  # the DLL's text mode writes CR LF
    return failures + host.ended(problem), trace, stderr


def calls(args, user="default-trial", more_ms=0):
    """CALLS, each call within the silence time-out, a margin and more_ms."""
    bound = SILENCE_MS + int((MARGIN_MS + more_ms) * scale_of(args))
    return CALLS.replace("{silence}", str(SILENCE_MS)).replace("{bound}", str(bound)).replace("{user}", user)


def one_left_out_line(trace, after, since=b""):
    """The failures unless trace holds one line counting what was left out (from the line since
    on, when given), and each line of after."""
    failures = []
    notes = LEFT_OUT.findall(trace[trace.find(since):] if since in trace else b"")
    if len(notes) != 1 or int(notes[0]) <= 0:
        failures.append("wanted one line counting what was left out, got %s" % notes)
    for line in after:
        if line not in trace:
            failures.append("the trace lacks %r once the pipe is read again" % line)
    return failures


def reader_gone(args):
    read_end, write_end = os.pipe()
    os.close(read_end)
    host = HostProgram(args, calls(args) + AFTER.replace("mark the pipe is read again\n", ""), write_end)
    os.close(write_end)
    try:
        problem, stderr = host.wait(args.timeout)
        return host.ended(problem), host.output(), stderr
    finally:
        host.close()


def nobody_reads(args):
    read_end, write_end, filled = filled_pipe()
    reader = Reader(read_end, stop_at=b"")  # nothing read until IsUser is back
    reader.start()
    host = HostProgram(args, calls(args) + AFTER, write_end)
    os.close(write_end)
    try:
        failures, trace, stderr = read_while_hosting(args, host, reader, 1)
        if not trace.startswith(b"f" * filled):
            failures.append("the pipe's first bytes are not what filled it")
        trace = trace[filled:]
        failures += one_left_out_line(trace, (b"the pipe is read again\n", b"Closing socket\n"))
        return failures, host.output(), stderr + b"\n--- trace after the filler\n" + trace[-3000:]
    finally:
        reader.hurry.set()
        os.close(read_end)
        host.close()


def stops_reading_mid_listing(args):
    """The pipe is read until the listing's reply is awaited, then not until IsUser is back: it
    fills at about the 30th entry. The listing comes 2 bytes a segment, a millisecond apart (a slow
    link), so that the receive before the trace's wait finds part of a sentence, not its end."""
    read_end, write_end = os.pipe()
    reader = Reader(read_end, stop_at=b"ReadBlock\n")
    reader.start()
    script = calls(args, "guest-000040", 10000)  # the listing's 7 KB at 2 bytes a millisecond, on a loaded machine
    # The full pipe may have room for the mark's line in its last page: the host sleeps instead
    # while the pipe is read to its end.
    host = HostProgram(args, script + "sleep 1000\n" + AFTER, write_end,
                       sim_args=("--version", "6.40", "--many-users", "40", "--trickle", "2:1", "--trickle-from", "3"))
    os.close(write_end)
    try:
        failures, trace, stderr = read_while_hosting(args, host, reader, 1)
        # Lines that fit in the full pipe's last page may have said so already while it was full.
        failures += one_left_out_line(trace, (b"the pipe is read again\n", b"Closing socket\n"),
                                      since=b"the pipe is read again\n")
        if host.sim.connections() != 1:
            failures.append("the simulator accepted %s connections, not 1: the connection was not kept"
                            % host.sim.connections())
        if b"Timed out waiting for the router" in trace:
            failures.append("the trace says the router was timed out")
        return failures, host.output(), stderr + b"\n--- trace\n" + trace[-3000:]
    finally:
        reader.hurry.set()
        os.close(read_end)
        host.close()


def reads_slowly(args):
    """The real waits, not the test hooks': a reader this slow frees some room in each IsUser's
    one-second wait."""
    scale = scale_of(args)
    silence = int(SLOW_SILENCE_MS * scale)
    margin = int(MARGIN_MS * scale)
    later = 1000 + 1000 + margin // 2  # the fixed wait, a second, the margin
    script = CALLS.replace("hooks\nexpect hooks installed\n", "").replace("{silence}", str(silence)).replace(
        "{bound}", str(1000 + silence + margin)).replace("{user}", "guest-003000")
    script += LATER_CALL.replace("{user}", "guest-003000").replace("{later}", str(later)) * 3
    read_end, write_end = os.pipe()
    reader = Reader(read_end, SLOW_READER_BYTES_A_SECOND)
    reader.start()
    host = HostProgram(args, script + AFTER, write_end, sim_args=("--version", "6.40", "--many-users", "3000"))
    os.close(write_end)
    try:
        failures, trace, stderr = read_while_hosting(args, host, reader, 4)
        if not LEFT_OUT.search(trace):
            failures.append("no line counts what was left out")
        for line in (b"the pipe is read again\n", b"Closing socket\n"):
            if line not in trace:
                failures.append("the trace lacks %r once the pipe is read at once" % line)
        return failures, host.output(), stderr
    finally:
        reader.hurry.set()
        os.close(read_end)
        host.close()


def descriptor_closed(descriptor):
    def case(args):
        with tempfile.TemporaryFile() as trace:
            stdout = subprocess.DEVNULL if descriptor == 1 else trace
            stderr = subprocess.DEVNULL if descriptor == 2 else subprocess.PIPE
            host = HostProgram(args, TWO_OBJECTS.replace("{silence}", str(SILENCE_MS)), stdout, stderr,
                               closed=descriptor)
            try:
                problem, stderr_text = host.wait(args.timeout)
                failures = host.ended(problem)
                odd = [s for s in host.sim.received() if not api_shaped(s)]
                if odd:
                    failures.append("the simulator received %d sentences that are no API's, the first %r"
                                    % (len(odd), odd[0][:4]))
                return failures, host.output(), stderr_text
            finally:
                host.close()
    return case


def standard_error(gone):
    def case(args):
        bound = SILENCE_MS + int(MARGIN_MS * scale_of(args))
        if gone:
            read_end, write_end = os.pipe()
            os.close(read_end)
            read_end = None
        else:
            read_end, write_end, _ = filled_pipe()
        host = HostProgram(args, FAILED_INITS.replace("{silence}", str(SILENCE_MS)).replace("{bound}", str(bound)),
                           subprocess.DEVNULL, write_end)
        os.close(write_end)
        try:
            problem, _ = host.wait(args.timeout)
            return host.ended(problem), host.output(), b""
        finally:
            if read_end is not None:
                os.close(read_end)
            host.close()
    return case


CASES = [
    ("reader gone", reader_gone),
    ("nobody reads", nobody_reads),
    ("stops reading mid-listing", stops_reading_mid_listing),
    ("reads slowly", reads_slowly),
    ("standard output closed", descriptor_closed(1)),
    ("standard error closed", descriptor_closed(2)),
    ("standard error's reader gone", standard_error(True)),
    ("nobody reads standard error", standard_error(False)),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, choices=run_host.HOSTS)
    parser.add_argument("--mkhost", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT)
    parser.add_argument("--only", help="the one case of this name")
    args = parser.parse_args()
    return 0 if run_cases(args, [(name, case) for name, case in CASES if not args.only or name == args.only]) else 1


def run_cases(args, cases):
    """Runs each (name, case) of the list and says how it went; True when all passed."""
    ok = True
    for name, case in cases:
        started = time.monotonic()
        failures, output, stderr = case(args)
        print("=== %s: %s (%.1f s)" % (name, "FAILED" if failures else "ok", time.monotonic() - started), flush=True)
        if failures:
            ok = False
            print("\n".join(failures))
            print("--- results\n%s\n--- stderr\n%s" % (output, stderr.decode("utf-8", "replace")))
    return ok


if __name__ == "__main__":
    sys.exit(main())
