#!/usr/bin/env python3
"""Lists the tests that ctest skipped, from its JUnit files (--output-junit), each reason once
with the tests it covers. The reason is the test's "SKIPPED: reason" line or GoogleTest's skip
message, else its last line of output.

    scripts/skipped-tests.py build/linux-x64/Testing/results.xml ...   (a missing file is passed over)
"""

import os
import sys
import textwrap
import xml.etree.ElementTree as ElementTree


def skipped(path):
    """(test name, reason) of each test the file records as not run."""
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.get("status") != "notrun":
            continue
        lines = [line.strip() for line in (case.findtext("system-out") or "").splitlines() if line.strip()]
        marked = [line[len("SKIPPED:"):].strip() for line in lines if line.startswith("SKIPPED:")]
        # GTEST_SKIP: "file.cpp:134: Skipped", then the message
        marked += [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.endswith(": Skipped")]
        mark = case.find("skipped")
        reason = (marked or lines[-1:] or [mark.get("message", "skipped") if mark is not None else "skipped"])[0]
        yield case.get("name"), reason


def main(paths):
    by_reason = {}
    for path in paths:
        if not os.path.isfile(path):
            continue
        build = os.path.basename(os.path.dirname(os.path.dirname(os.path.abspath(path))))
        for name, reason in skipped(path):
            by_reason.setdefault(reason, []).append("%s (%s)" % (name, build))
    if not by_reason:
        print("  no test skipped")
    for reason, names in sorted(by_reason.items()):
        print("  %s: %d test%s" % (reason, len(names), "" if len(names) == 1 else "s"))
        print(textwrap.fill(" ".join(names), width=100, initial_indent="    ", subsequent_indent="    ",
                            break_on_hyphens=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
