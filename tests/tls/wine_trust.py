"""The tests' root in a Wine prefix's machine root store, put there and taken out by trust_root.exe."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineTrust:
    def __init__(self, host, tool, der):
        self.bits = host.split("-")[1]
        self.tool = tool
        self.der = der
        self.trusted = None

    def set(self, trusted):
        if trusted == self.trusted:
            return
        subprocess.run([WINE_RUN, self.bits, self.tool, "add" if trusted else "remove", windows_path(self.der)],
                       check=True, stdin=subprocess.DEVNULL, timeout=120)
        self.trusted = trusted
