#!/usr/bin/env python3
"""Runs golden.mkh on one host against two simulators (a classic and a current router) and
compares the library's standard output, byte for byte, with the golden trace.

    golden_trace.py --host native --mkhost build/.../mkhost-linux-x64 --library MK.so
    golden_trace.py ... --write      (re-captures the golden file from this library)
    golden_trace.py ... --stdout file  (the library's standard output a file, not a pipe)

The golden file is gzip-compressed (the 5,000-entry listing alone is megabytes of trace). Under
Wine the C runtime's text mode writes each LF as CR LF; the golden file holds LF, the comparison
turns CR LF back into LF first, so the same file serves all three hosts, and under Wine the trace
must also be the golden text with each LF as CR LF. Run it under a Russian locale (ru_RU.UTF-8):
the Cyrillic name goes out and is traced in code page 1251.
"""

import gzip
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import run_host  # noqa: E402
from simulator import Simulator, free_unused_port  # noqa: E402

GOLDEN = os.path.join(HERE, "golden.trace.gz")
SCRIPT = os.path.join(HERE, "golden.mkh")
CHALLENGE = "00ff10ee20dd30cc40bb50aa60997088"  # a zero byte and bytes above 0x7F

# Listed back by the classic router: a zero byte inside a word read (the rest of its 1,024-byte
# piece is dropped), words of 2- and 3-byte length prefixes, a Cyrillic name in code page 1251.
SEED = {
    "encoding": "cp1251",
    "users": ["bob", "alice", "bob", "zero\u0000byte", "a" * 1000 + "\u0000" + "b" * 100 + "c" * 1000,
              "x" * 200, {"name": "y" * 20000, "password": "p" * 300}, "\u0421\u0435\u0440\u0433\u0435\u0439"],
    "cookies": ["bob", "carol", "carol"],
}


def session_text(ports):
    with open(SCRIPT, encoding="utf-8") as f:
        text = f.read()
    values = dict(ports, medium_name="m" * 300, long_name="n" * 17000, long_password="q" * 16400)
    for key, value in values.items():
        text = text.replace("{%s}" % key, str(value))
    return text


def first_difference(actual, wanted):
    a, w = actual.split(b"\n"), wanted.split(b"\n")
    for number, (x, y) in enumerate(zip(a, w), 1):
        if x != y:
            return "line %d: got %r, golden %r" % (number, x[:200], y[:200])
    return "the trace has %d lines, the golden file %d" % (len(a), len(w))


def main():
    parser = run_host.driver_arguments(__doc__, 300)
    parser.add_argument("--write", action="store_true", help="write the golden file from this run")
    parser.add_argument("--stdout", choices=("pipe", "file"), default="pipe", help="what standard output is")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="mk-golden-") as work:
        seed = os.path.join(work, "seed.json")
        with open(seed, "w", encoding="utf-8") as f:
            json.dump(SEED, f)
        classic = Simulator(["--version", "6.40", "--admin-password", "pa ss", "--challenge", CHALLENGE,
                             "--seed", seed])
        current = Simulator(["--version", "7.18", "--admin-password", "secret", "--challenge", CHALLENGE, "--no-default-trial",
                             "--many-users", "5000"])
        with classic, current:
            text = session_text({"classic_port": classic.port, "current_port": current.port,
                                 "free_port": free_unused_port()})
            run = run_host.run_script(args.host, args.mkhost, args.library, text, timeout=args.timeout,
                                      stdout_file=args.stdout == "file")
    if not run.ok:
        print(run.report(with_trace=False))  # the trace is long; the golden file shows what it should be
        print("FAILED: the golden session did not run on %s" % args.host)
        return 1
    actual = run.stdout.replace(b"\r\n", b"\n")
    if args.write:
        with gzip.GzipFile(GOLDEN, "wb", mtime=0) as f:
            f.write(actual)
        print("wrote %s: %d bytes of trace" % (GOLDEN, len(actual)))
        return 0
    with gzip.open(GOLDEN, "rb") as f:
        wanted = f.read()
    if actual != wanted:
        print("FAILED: the trace on %s differs from the golden file: %s" % (args.host, first_difference(actual, wanted)))
        return 1
    if args.host.startswith("wine-") and run.stdout != wanted.replace(b"\n", b"\r\n"):
        print("FAILED: the trace on %s is the golden one but not each LF as text mode writes it, CR LF: %s" % (
            args.host, first_difference(run.stdout, wanted.replace(b"\n", b"\r\n"))))
        return 1
    print("the trace on %s into a %s is the golden one: %d bytes" % (args.host, args.stdout, len(actual)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
