"""The record of received sentences, the router's log and the per-reply statistics, one JSON object a line."""

import contextlib
import json
import threading
import time


class JsonLines:
    """Appends one flushed JSON line per call, from any thread; does nothing without a path."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="ascii") if path else None
        self._lock = threading.Lock()

    def write(self, obj):
        line = json.dumps(obj) + "\n"
        with self._lock:
            if self._file is None:
                return
            self._file.write(line)
            self._file.flush()

    def close(self):
        if self._file is not None:
            with self._lock:
                self._file.close()
                self._file = None


class Recorder(JsonLines):
    """{"conn": 1, "words": ["/login"]}: words decoded latin-1, so every byte survives."""

    def __init__(self, path, events=False):
        super().__init__(path)
        self._events = events

    def sentence(self, conn, words):
        self.write({"conn": conn, "words": [w.decode("latin-1") for w in words]})

    def event(self, conn, name, **extra):
        """{"conn": 2, "event": "open"} and "close" lines, only when asked for."""
        if self._events:
            self.write(dict({"conn": conn, "event": name}, **extra))


class RouterLog(JsonLines):
    """The router's own log: {"conn": 1, "topics": "system,error,critical", "message": "login failure
    for user admin from 127.0.0.1 via api"}, the message decoded latin-1."""

    def entries(self, conn, log):
        for e in log:
            self.write({"conn": conn, "topics": e.topics, "message": e.message.decode("latin-1")})


class Stats(JsonLines):
    """{"conn": 1, "sentence": 3, "command": "/ip/hotspot/user/print", "bytes": 9000, "seconds": 0.01}"""

    def __init__(self, path):
        super().__init__(path)
        self._sending = 0
        self._idle = threading.Condition()

    @contextlib.contextmanager
    def sending(self):
        """Around a reply's send and its line, so that close() can wait for the line."""
        with self._idle:
            self._sending += 1
        try:
            yield
        finally:
            with self._idle:
                self._sending -= 1
                self._idle.notify_all()

    def reply(self, conn, index, command, nbytes, started, log=()):
        """`log`: the entries answering wrote into the router's log, as a "log" list of messages."""
        line = {"conn": conn, "sentence": index, "command": command.decode("latin-1"),
                "bytes": nbytes, "seconds": round(time.monotonic() - started, 6)}
        if log:
            line["log"] = [e.message.decode("latin-1") for e in log]
        self.write(line)

    def close(self, wait=2.0):
        """Replies being sent when the simulator stops still get their lines (a client that got
        its reply reads the file next); one that is stuck sending is given up after `wait` seconds."""
        with self._idle:
            self._idle.wait_for(lambda: self._sending == 0, timeout=wait)
        super().close()
