#!/usr/bin/env python3
"""Init against every login generation of the router, with a wrong and then the right password,
on one host program.

    login_generations.py --host wine-x86 --mkhost ... --library ...-testhooks.dll

Each router of the table runs its own script against its own simulator: Init answers False with
"Could not login." for the wrong password and True for the right one, the router received
exactly the login sentences of its generation (the current login first; the classic response
only where the router answered it with a challenge), and the router's log holds one entry, the
wrong password's: a right password leaves nothing there.
"""

import collections
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

import run_host  # noqa: E402

CHALLENGE = "00ff10ee20dd30cc40bb50aa60997088"
RIGHT, WRONG = "pw", "wrong"
FAILURE = ("system,error,critical", b"login failure for user admin from 127.0.0.1 via api")
USERS = "/ip/hotspot/user/print"

# sim: the router's arguments; challenged: it answers the current login with a challenge (before 6.43).
Router = collections.namedtuple("Router", "name sim challenged")

ROUTERS = [
    Router("6.40, the classic login only", "--version 6.40", True),
    Router("6.42.12, the last without the current login", "--version 6.42.12", True),
    Router("6.43, both", "--version 6.43", False),
    Router("6.45, both", "--version 6.45", False),
    Router("6.45.1, the current login only", "--version 6.45.1", False),
    Router("6.49", "--version 6.49", False),
    Router("7.12", "--version 7.12", False),
    Router("7.18, !empty too", "--version 7.18", False),
    # A bare /login that hands out no challenge is never sent: the current login is all these see.
    Router("7.18, a bare /login answered by !done alone", "--version 7.18 --bare-login done", False),
    Router("7.18, a bare /login answered by a trap", "--version 7.18 --bare-login trap", False),
]


def login_sentences(router, password):
    sentences = ["/login =name=admin =password=" + password]
    if router.challenged:
        digest = hashlib.md5(b"\x00" + password.encode() + bytes.fromhex(CHALLENGE)).hexdigest()
        sentences.append("/login =name=admin =response=00" + digest)
    return sentences


def script_of(router):
    lines = ["sim %s --admin-password %s --challenge %s" % (router.sim, RIGHT, CHALLENGE), "hooks",
             "expect hooks installed", "create", "expect result nonzero, object new", "init", "expect bool true",
             "memmgr", "expect bool true",
             "call Init 127.0.0.1 i:{port} admin " + WRONG, "expect returned true, result bool false",
             "notices", 'expect notices "Could not login."',
             "call Init 127.0.0.1 i:{port} admin " + RIGHT, "expect returned true, result bool true",
             "notices", "expect notices none",
             "call IsUser default-trial", "expect returned true, result bool true",
             "destroy", "expect long 0, object null"]
    return "\n".join(lines) + "\n"


def run_case(args, router):
    run = run_host.run_script(args.host, args.mkhost, args.library, script_of(router), timeout=args.timeout,
                              script_dir=HERE)
    wanted = [run_host.sentence_bytes(s)
              for s in login_sentences(router, WRONG) + login_sentences(router, RIGHT) + [USERS]]
    if run.received != wanted:
        run.failures.append("the simulator received %r, wanted %r" % (run.received, wanted))
    if run.router_log != [(1,) + FAILURE]:
        run.failures.append("the router's log holds %r, wanted one entry of connection 1: %r" %
                            (run.router_log, FAILURE))
    return run_host.told(router.name, run)


def main():
    args = run_host.driver_arguments(__doc__, 120).parse_args()
    return 0 if all([run_case(args, router) for router in ROUTERS]) else 1


if __name__ == "__main__":
    sys.exit(main())
