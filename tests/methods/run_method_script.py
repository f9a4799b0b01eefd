#!/usr/bin/env python3
"""Runs a method script through tests/host/run_host.py, with three more checks of its own:

    sim-commands           the sentences the simulator received outside the login are exactly
    sim-command W1 W2...   the sim-command lines that follow, in order (\\xHH gives one byte)
    trace-sequence A || B  the trace holds these lines in this order (others may come between)
    trace-run FILE         the trace holds the lines of FILE (beside the script) one after another
    trace-forms FILE       every trace line matches one of the regular expressions of FILE, one a line

Every other line goes to run_host.py unchanged; these become comments so line numbers stay.
Same arguments as run_host.py.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

import run_host  # noqa: E402

OWN = ("sim-commands", "sim-command", "trace-sequence", "trace-run", "trace-forms")


def sentence_bytes(text):
    """Words split on blanks; \\xHH is one byte, \\s a blank; the rest is latin-1."""
    words = []
    for word in text.split():
        word = word.replace("\\s", " ")
        data = re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), word)
        words.append(data.encode("latin-1"))
    return words


def split_own(text):
    lines, checks = [], []
    for line in text.split("\n"):
        word, _, rest = line.strip().partition(" ")
        if word in OWN:
            checks.append((word, rest.strip()))
            lines.append("# (checked by run_method_script.py)")
        else:
            lines.append(line)
    return "\n".join(lines), checks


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


def check_own(run, checks, script_dir):
    expected_commands = None
    for word, rest in checks:
        if word == "sim-commands":
            expected_commands = []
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


def lines_named(checks):
    """The trace lines the trace-sequence checks name (what a trace-large run must keep)."""
    return {part.strip() for word, rest in checks if word == "trace-sequence" for part in rest.split("||")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, choices=run_host.HOSTS)
    parser.add_argument("--mkhost", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("script")
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as f:
        text, checks = split_own(f.read())
    run = run_host.run_script(args.host, args.mkhost, args.library, text, timeout=args.timeout,
                              kept_lines=lines_named(checks))
    check_own(run, checks, os.path.dirname(os.path.abspath(args.script)))
    print(run.report())
    if not run.ok:
        print("FAILED: %s on %s" % (os.path.basename(args.script), args.host))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
