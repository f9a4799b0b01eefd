#!/usr/bin/env python3
"""Listings in the shapes real routers answer with, and guests taken back while their devices are
online, on one host program.

    router_shapes.py --host wine-x86 --mkhost ... --library ...-testhooks.dll

Each case of the table runs its own script against its own simulator: the calls answer as they
should, and the router received exactly the sentences listed outside the login.
"""

import collections
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

import run_host  # noqa: E402

# calls: (host-language call, its Boolean answer); commands: what the router received outside the
# login, one sentence a string.
Case = collections.namedtuple("Case", "name sim calls commands")

USERS, COOKIES, SESSIONS = "/ip/hotspot/user/print", "/ip/hotspot/cookie/print", "/ip/hotspot/active/print"


def removal(menu, *ids):
    return ["/ip/hotspot/%s/remove =.id=%s" % (menu, i) for i in ids]


def remove_user(users=(), cookies=(), sessions=()):
    """The sentences of one RemoveUser: each listing, then its removals."""
    return ([USERS] + removal("user", *users) + [COOKIES] + removal("cookie", *cookies) + [SESSIONS] +
            removal("active", *sessions))


SHUFFLED = ("--shuffle 17 --user bob --user-on hotspot1 guest1 --user-on hotspot2 guest1 "
            "--user-commented bob guest3 --user-flagged guest4 --cookie-domain guest1 hotel.lan --cookie bob")

CASES = [
    Case("users bound to a hotspot server",
         "--user-on hotspot1 guest1 --user-on hotspot1 guest2 --user-on hotspot1 guest3 --user bob",
         [("IsUser guest1", True), ("IsUser r=hotspot1", False), ("IsUser hotspot1", False),
          ("RemoveUser r=hotspot1", False), ("RemoveUser guest1", True), ("IsUser guest1", False),
          ("IsUser guest2", True)],
         [USERS] * 3 + remove_user() + remove_user(users=["*1"]) + [USERS] * 2),
    Case("one name on two servers", "--user-on hotspot1 guest1 --user-on hotspot2 guest1 --user guest2",
         [("RemoveUser guest1", True), ("IsUser guest1", False), ("IsUser guest2", True)],
         remove_user(users=["*1", "*2"]) + [USERS] * 2),
    Case("an explicit server all", "--user-on all guest1 --user-on all guest2",
         [("IsUser guest1", True), ("IsUser r=all", False), ("RemoveUser guest2", True), ("IsUser guest1", True)],
         [USERS] * 2 + remove_user(users=["*2"]) + [USERS]),
    Case("a comment right after the id",
         '--user-commented "room 12" guest1 --user-commented guest2 guest3',
         [("IsUser guest1", True), ('IsUser "room 12"', False), ("IsUser guest2", False),
          ("RemoveUser guest2", False), ("RemoveUser guest3", True)],
         [USERS] * 3 + remove_user() + remove_user(users=["*2"])),
    Case("a flag right after the id", "--user-flagged guest1 --user-flagged guest2",
         [("IsUser guest1", True), ("IsUser led=no", False), ("RemoveUser guest2", True)],
         [USERS] * 2 + remove_user(users=["*2"])),
    Case("cookies with a domain",
         "--user guest1 --cookie-domain guest1 hotel.lan --cookie-domain guest2 guest1 --cookie guest3",
         [("RemoveUser hotel.lan", False), ("RemoveUser guest1", True), ("RemoveUser guest2", True)],
         remove_user() + remove_user(users=["*1"], cookies=["*1"]) + remove_user(cookies=["*2"])),
    Case("every entry's attributes shuffled", SHUFFLED,
         [("IsUser bob", True), ("IsUser guest3", True), ("IsUser guest4", True), ("IsUser hotspot1", False),
          ("IsUser hotel.lan", False), ("RemoveUser guest1", True), ("RemoveUser bob", True),
          ("IsUser guest3", True), ("IsUser guest1", False), ("RemoveUser nobody", False)],
         [USERS] * 5 + remove_user(users=["*2", "*3"], cookies=["*1"]) + remove_user(users=["*1"], cookies=["*2"]) +
         [USERS] * 2 + remove_user()),
]

# Devices online: dave on two (*1, *3) beside erin's (*2); alice with her entry and one device (*4).
ONLINE = "--user alice --session dave --session erin@hotspot2 --session dave@hotspot2 --session alice"
CASES += [
    Case("a guest's two devices ended, another's kept", ONLINE,
         [("RemoveUser dave", True), ("RemoveUser dave", False), ("RemoveUser erin", True)],
         remove_user(sessions=["*1", "*3"]) + remove_user() + remove_user(sessions=["*2"])),
    Case("a user and its device", ONLINE,
         [("RemoveUser alice", True), ("IsUser alice", False), ("RemoveUser alice", False)],
         remove_user(users=["*1"], sessions=["*4"]) + [USERS] + remove_user()),
    Case("nobody of that name", ONLINE, [("RemoveUser nobody", False), ("RemoveUser Dave", False)],
         remove_user() * 2),
    Case("session removals refused, the stream in step after", ONLINE + " --refuse /ip/hotspot/active/remove",
         [("RemoveUser dave", False), ("IsUser alice", True), ("AddUser dave pw", True)],
         remove_user(sessions=["*1", "*3"]) + [USERS, "/ip/hotspot/user/add =name=dave =password=pw"]),
]

def script_of(case):
    lines = ["sim --version 6.40 " + case.sim, "hooks", "expect hooks installed", "create",
             "expect result nonzero, object new", "init", "expect bool true", "memmgr", "expect bool true",
             'call Init 127.0.0.1 i:{port} admin ""', "expect returned true, result bool true",
             "notices", "expect notices none"]
    for call, answer in case.calls:
        lines += ["call " + call, "expect returned true, result bool %s" % ("true" if answer else "false")]
    lines += ["destroy", "expect long 0, object null"]
    lines += ["sim-commands"] + ["sim-command " + c for c in case.commands]
    return "\n".join(lines) + "\n"


def run_case(args, case):
    run = run_host.run_script(args.host, args.mkhost, args.library, script_of(case), timeout=args.timeout,
                              script_dir=HERE)
    return run_host.told(case.name, run)


def main():
    args = run_host.driver_arguments(__doc__, 120).parse_args()
    return 0 if all([run_case(args, case) for case in CASES]) else 1


if __name__ == "__main__":
    sys.exit(main())
