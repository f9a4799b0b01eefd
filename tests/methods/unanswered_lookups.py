#!/usr/bin/env python3
"""Init against tls:// names whose name server never answers, on one host program.

    unanswered_lookups.py --host wine-x86 --mkhost ... --library ...-testhooks.dll

The host program runs in a mount namespace of its own whose /etc/resolv.conf names one server:
a UDP socket of this driver on a loopback address of its own, which reads every query and
answers none. With Init's bound shortened through the test hooks, 500 Inits of one name each
come back within their bound while one lookup of the name goes on (a later Init waits on it),
and the host's threads and descriptors stay where they were with that lookup's; then names of
their own fill the lookups that may go on at once, and an Init past them fails at once.
Exits 77 (skipped) when not root.
"""

import os
import re
import socket
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

import run_host  # noqa: E402
from stalled_peers import LookupFiles  # noqa: E402

SKIPPED = 77
SILENCE_MS = 10
INIT_MS = 2 * SILENCE_MS  # a whole Init, its lookup included: twice the silence time-out
MARGIN_MS = 3000  # Wine's start-up of a call and a loaded machine
INITS = 500
MOST_LOOKUPS = 16  # names looked up at once (platform/lookups.h)
NAMES = MOST_LOOKUPS + 4
# What a lookup going on may hold: its thread, and descriptors (its socket to the name server;
# under Wine also the thread's own channels to the Wine server); and what else may come and go
# (the resolver's files, Wine's own).
LOOKUP_DESCRIPTORS = 5
SPARE_DESCRIPTORS = 3
# Wine's own descriptors come and go by some 30 on a loaded machine (seen 250, 219, 250 in one
# run); a leak of one lookup an Init would still show as hundreds.
WINE_SPARE_DESCRIPTORS = 40
NO_PIN = "#sha256=" + "00" * 32  # these never get as far as a handshake
NAME = "mk-unanswered.test"
RESOURCES = re.compile(r"^resources threads (\d+) descriptors (\d+)$")


class SilentServer:
    """A UDP socket on port 53 of a loopback address of its own that takes every query and
    answers none, until closed."""

    def __init__(self):
        pid = os.getpid()
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for attempt in range(50):  # another run's address, most likely: the next one
            self.address = "127.%d.%d.53" % (100 + (pid + attempt) % 100, (pid // 100) % 250 + 1)
            try:
                self.socket.bind((self.address, 53))
                break
            except OSError:
                if attempt == 49:
                    raise
        self.socket.settimeout(0.2)
        self.queries = 0
        self.running = True
        self.thread = threading.Thread(target=self.swallow, daemon=True)
        self.thread.start()

    def swallow(self):
        while self.running:
            try:
                self.socket.recvfrom(4096)
                self.queries += 1
            except socket.timeout:
                pass
            except OSError:
                return

    def close(self):
        self.running = False
        self.thread.join()
        self.socket.close()


def init_line(name):
    return 'call Init tls://%s%s i:8729 admin ""' % (name, NO_PIN)


def script(bound_ms):
    lines = ["hooks", "expect hooks installed",
             "timeouts 1000 %d" % SILENCE_MS, "expect timeouts set",
             "create", "expect result nonzero, object new", "init", "expect bool true",
             "resources"]
    for number in range(INITS):
        lines += [init_line(NAME), "expect returned true, result bool false", "took < %d" % bound_ms]
        if number == 0:
            lines += ["resources"]  # the one lookup of the name now goes on
    lines += ["resources"]
    for number in range(1, NAMES + 1):
        lines += [init_line("mk-unanswered-%d.test" % number), "expect returned true, result bool false",
                  "took < %d" % bound_ms]
    lines += ["resources", "destroy", "expect long 0, object null"]
    return "\n".join(lines) + "\n"


def resources(run):
    found = [RESOURCES.match(line) for line in run.output]
    return [(int(m.group(1)), int(m.group(2))) for m in found if m]


def check(run, spare):
    """What the run should show, as a list of failures; spare: descriptors that may come and go."""
    failures = []
    counts = resources(run)
    if len(counts) != 4:
        return ["the host printed %d resources lines, not 4" % len(counts)]
    before, first, after_one, after_all = counts
    limits = [("after the first Init", first, before[0] + 1, before[1] + LOOKUP_DESCRIPTORS + spare),
              ("after %d Inits of one name" % INITS, after_one, first[0], first[1] + spare),
              ("with %d more names" % NAMES, after_all, first[0] + MOST_LOOKUPS - 1,
               first[1] + (MOST_LOOKUPS - 1) * LOOKUP_DESCRIPTORS + spare)]
    for what, (threads, descriptors), most_threads, most_descriptors in limits:
        if threads > most_threads or descriptors > most_descriptors:
            failures.append("%s: %d threads and %d descriptors, wanted at most %d and %d (before: %d and %d)"
                            % (what, threads, descriptors, most_threads, most_descriptors, before[0], before[1]))
    timed_out = "Could not look up %s: the name lookup did not end in time" % NAME
    if run.trace.count(timed_out) != INITS:
        failures.append("%d of %d lines %r" % (run.trace.count(timed_out), INITS, timed_out))
    # The one lookup of mk-unanswered.test goes on, and the first names take the other slots.
    for number in range(1, NAMES + 1):
        name = "mk-unanswered-%d.test" % number
        wanted = "the name lookup did not end in time" if number < MOST_LOOKUPS else "too many name lookups still going"
        if "Could not look up %s: %s" % (name, wanted) not in run.trace:
            failures.append("no line: Could not look up %s: %s" % (name, wanted))
    return failures


def main():
    parser = run_host.driver_arguments(__doc__, 300)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("SKIPPED: the name server's port 53 and the host's own resolv.conf need root")
        return SKIPPED
    scale = max(1.0, args.timeout / 300)
    server = SilentServer()
    # The longest waits the resolver takes: each lookup goes on for minutes.
    files = LookupFiles(args.host, "nameserver %s\noptions timeout:30 attempts:5\n" % server.address)
    try:
        run = run_host.run_script(args.host, args.mkhost, args.library, script(INIT_MS + int(MARGIN_MS * scale)),
                                  timeout=args.timeout, script_dir=HERE, command_prefix=files.prefix)
    finally:
        files.close()
        server.close()
    spare = WINE_SPARE_DESCRIPTORS if args.host.startswith("wine") else SPARE_DESCRIPTORS
    failures = run.failures if not run.ok else check(run, spare)
    counts = resources(run)
    print("=== %d Inits of one name, then %d names: %s (resources %s; %d queries reached the server)"
          % (INITS, NAMES, "ok" if not failures and run.ok else "FAILED", counts, server.queries))
    if failures or not run.ok:
        print(run.report(with_trace=False))
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
