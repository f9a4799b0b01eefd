#!/usr/bin/env python3
"""Writes seed inputs for the fuzz targets: real replies, framed by the tests' own framing.

    seeds.py OUT_DIR      makes OUT_DIR/wire/*, OUT_DIR/walk/* and OUT_DIR/tls_walk/* (the walk's again)
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from framing import sentence  # noqa: E402


def frame(*words):
    return sentence(*words)


def user(i, name):
    return frame("!re", "=.id=*%X" % i, "=name=" + name, "=password=pw", "=profile=default", "=uptime=0s",
                 "=bytes-in=0", "=bytes-out=0", "=packets-in=0", "=packets-out=0", "=dynamic=false",
                 "=disabled=false")


def cookie(i, name):
    return frame("!re", "=.id=*%X" % i, "=user=" + name, "=mac-address=00:11:22:33:44:55", "=expires-in=1d")


DONE = frame("!done")
TRAP = frame("!trap", "=message=no such item (4)") + DONE
USERS = frame("!re", "=.id=*0", "=name=default-trial") + user(1, "bob") + user(2, "bob") + user(3, "ann") + DONE
COOKIES = cookie(1, "bob") + cookie(2, "eve") + DONE


def wire_seeds():
    challenge = frame("!done", "=ret=00112233445566778899aabbccddeeff")
    yield "listing", bytes([1, 0]) + USERS
    yield "listing-split", bytes([1, 7]) + USERS + COOKIES
    yield "sentences", bytes([0, 3]) + USERS + TRAP
    yield "login-classic", bytes([2, 0]) + challenge + DONE + USERS
    yield "login-current", bytes([2, 5]) + DONE + USERS
    yield "requests", bytes([3, 0]) + frame("!done", "=ret=*1") + frame("!empty") + DONE + frame("!fatal", "session terminated on request")
    yield "long-word", bytes([1, 0]) + frame("!re", "=name=" + "x" * 1100, "=comment=" + "y" * 20000) + DONE


def walk_seeds():
    def head(mode, name):
        return bytes([mode, len(name)]) + name.encode("latin-1")
    yield "isuser", head(0, "bob") + USERS
    yield "removeuser", head(1, "bob") + USERS + DONE + DONE + COOKIES + DONE
    yield "removeuser-trap", head(1, "bob") + USERS + TRAP + DONE + COOKIES + TRAP
    yield "users", head(2, "ann") + USERS + DONE
    yield "cookies", head(3, "eve") + COOKIES + DONE
    yield "adduser", head(4, "new") + frame("!done", "=ret=*4")
    yield "adduser-duplicate", head(4, "bob") + frame("!trap", "=message=failure: already have user with this name for this server") + DONE
    yield "empty-718", head(0, "bob") + frame("!empty") + DONE


def main():
    out = sys.argv[1]
    for target, seeds in (("wire", wire_seeds()), ("walk", walk_seeds()), ("tls_walk", walk_seeds())):
        os.makedirs(os.path.join(out, target), exist_ok=True)
        for name, data in seeds:
            with open(os.path.join(out, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
