#!/usr/bin/env python3
"""Builds the OneScript interpreter the group's scripts run under, once per test run:
`bash ../shared/onescript/build.sh build/onescript` from the repository's root. Without the
sources beside the repository the group is skipped (exit 77, with the reason)."""

import os
import subprocess
import sys

import oscript


def main():
    reason = oscript.absent_reason()
    if reason:
        print("SKIPPED: " + reason)
        return oscript.SKIPPED
    built = os.path.relpath(oscript.BUILT, oscript.REPO)
    done = subprocess.run(["bash", os.path.join("..", "shared", "onescript", "build.sh"), built],
                          cwd=oscript.REPO, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = done.stdout.decode("utf-8", "replace")
    if done.returncode:
        print(output)
        print("the OneScript build failed (exit %d)" % done.returncode)
        return 1
    print(output.strip().split("\n")[-1])  # "oscript built: .../oscript.exe"
    return 0


if __name__ == "__main__":
    sys.exit(main())
