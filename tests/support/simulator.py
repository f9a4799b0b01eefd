"""Starts tools/routersim/routersim.py on a free loopback port for a Python test driver.

    with Simulator(["--version", "6.40", "--user", "bob:pw"]) as sim:
        drive_the_component("127.0.0.1", sim.port)
        assert sim.received_on(1)[0] == [b"/login"]
        assert sim.log() == []   # the router's log: no login was refused
"""

import json
import os
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "routersim", "routersim.py")
READY = "routersim listening on "


class Simulator:
    """Words come back as bytes, exactly as received."""

    def __init__(self, args=(), start_timeout=30.0, python=sys.executable):
        self.args = list(args)
        self.start_timeout = start_timeout
        self.python = python
        self.host = "127.0.0.1"
        self.port = None
        self.process = None
        self.record_path = None
        self.log_path = None
        self.returncode = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        fd, self.record_path = tempfile.mkstemp(prefix="routersim-record-", suffix=".jsonl")
        os.close(fd)
        fd, self.log_path = tempfile.mkstemp(prefix="routersim-log-", suffix=".jsonl")
        os.close(fd)
        cmd = [self.python, os.path.normpath(SCRIPT), "--port", "0", "--record", self.record_path,
               "--record-events", "--log", self.log_path] + self.args
        self.process = subprocess.Popen(cmd, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        line = self._first_line()
        if not line.startswith(READY):
            self.stop()
            raise RuntimeError("routersim did not start: %r" % line)
        self.host, _, port = line[len(READY):].rpartition(":")
        self.port = int(port)
        return self

    def _first_line(self):
        sel = selectors.DefaultSelector()
        sel.register(self.process.stdout, selectors.EVENT_READ)
        data = b""
        deadline = time.monotonic() + self.start_timeout
        try:
            while b"\n" not in data:
                left = deadline - time.monotonic()
                if left <= 0 or not sel.select(left):
                    break
                chunk = os.read(self.process.stdout.fileno(), 256)
                if not chunk:
                    break
                data += chunk
        finally:
            sel.close()
        return data.split(b"\n")[0].decode("ascii", "replace")

    def stop(self, grace=5.0):
        """SIGTERM, then SIGKILL; removes the record and log files. Returns the exit code (0 after a clean stop)."""
        if self.process is None:
            return self.returncode
        self.process.send_signal(signal.SIGTERM)
        try:
            self.returncode = self.process.wait(grace)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.returncode = self.process.wait()
        self.process.stdout.close()
        self.process = None
        os.unlink(self.record_path)
        os.unlink(self.log_path)
        self.record_path = self.log_path = None
        return self.returncode

    def _lines(self, path=None):
        path = path or self.record_path
        if path is None:
            return []
        with open(path, "rb") as f:
            text = f.read()
        return [json.loads(line) for line in text.split(b"\n")[:-1] if line]

    def log(self):
        """The router's log so far: (conn, topics, message) of each entry, the message as bytes."""
        return [(e["conn"], e["topics"], e["message"].encode("latin-1")) for e in self._lines(self.log_path)]

    def received(self):
        """Every sentence received so far, over all connections, in arrival order."""
        return [[w.encode("latin-1") for w in e["words"]] for e in self._lines() if "words" in e]

    def received_on(self, conn):
        """The sentences of the conn-th accepted connection (from 1)."""
        return [[w.encode("latin-1") for w in e["words"]] for e in self._lines()
                if "words" in e and e["conn"] == conn]

    def connections(self):
        return sum(1 for e in self._lines() if e.get("event") == "open")

    def closed_connections(self):
        return sum(1 for e in self._lines() if e.get("event") == "close")

    def wait_for(self, predicate, timeout=5.0):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.01)
        return True

    def wait_for_received(self, count, timeout=5.0):
        return self.wait_for(lambda: len(self.received()) >= count, timeout)

    def wait_for_closed(self, count, timeout=5.0):
        return self.wait_for(lambda: self.closed_connections() >= count, timeout)


def free_unused_port():
    """A loopback port on which nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
