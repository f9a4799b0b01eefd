#!/usr/bin/env python3
"""Listed names as the code page reads them, on one host program.

    code_pages.py --host wine-x86 --mkhost ... --library ...-testhooks.dll

Each case runs its own script against its own simulator under its own locale. Under 1251 and
1252 every byte after an "x" is a name of its own: RemoveUser of the text the code page reads
removes that entry and no other. Under the double-byte code pages (Windows only: Wine takes 932
from ja_JP.UTF-8 and 936 from zh_CN.UTF-8) other bytes can read as the same text, and every
entry that reads as the name is found and removed, as the code page's own conversion says.
"""

import collections
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

import run_host  # noqa: E402

# users: the listed names' bytes, ids *1, *2, ... in order; calls: (method, the name's text,
# the Boolean answer); commands: what the router received outside the login; traced: trace lines.
Case = collections.namedtuple("Case", "name locale wine_only users calls commands traced")

USERS, COOKIES, SESSIONS = "/ip/hotspot/user/print", "/ip/hotspot/cookie/print", "/ip/hotspot/active/print"


def remove_user(*ids):
    return [USERS] + ["/ip/hotspot/user/remove =.id=*%X" % i for i in ids] + [COOKIES, SESSIONS]


def every_byte(name, locale, codec):
    """255 users "x" and one byte each; bytes a code page leaves undefined read as the unit of their value."""
    users, calls, commands = [], [], []
    for byte in range(1, 256):
        try:
            unit = bytes([byte]).decode(codec)
        except UnicodeDecodeError:
            unit = chr(byte)
        users.append(b"x" + bytes([byte]))
        calls.append(("RemoveUser", "x" + unit, True))
        commands += remove_user(byte)
    return Case(name, locale, False, users, calls, commands, [])


NOT_932 = "AddUser refused: code page 932 cannot hold the user name exactly"
NOT_936 = "AddUser refused: code page 936 cannot hold the user name exactly"

CASES = [
    every_byte("every byte of 1251", "ru_RU.UTF-8", "cp1251"),
    every_byte("every byte of 1252", "C.UTF-8", "cp1252"),
    # U+FFE2 (NOT SIGN) is 81 CA, and again EE F9 (NEC's selection of IBM's extension) and FA 54
    # (IBM's); U+2160 (ROMAN NUMERAL ONE) 87 54 and FA 4A. The name goes as 81 CA and 87 54.
    Case("932: a character in more than one byte form", "ja_JP.UTF-8", True,
         [b"\xEE\xF9", b"\x87\x54", b"\x81\xCA", b"\xFA\x4A", b"\xFA\x54", b"\x81\xCA!"],
         [("IsUser", "\u2160", True), ("IsUser", "\uFFE2!", True), ("IsUser", "\uFFE2", True),
          ("RemoveUser", "\uFFE2", True), ("IsUser", "\uFFE2", False), ("RemoveUser", "\u2160", True),
          ("IsUser", "\uFFE2!", True), ("AddUser", "\u0141", False), ("AddUser", "\u2160", True)],
         [USERS] * 3 + remove_user(1, 3, 5) + [USERS] + remove_user(2, 4) + [USERS] +
         ["/ip/hotspot/user/add =name=\\x87\\x54 =password=pw"],
         [NOT_932]),
    # 936 reads a lead byte before a byte that cannot follow it as "?": "a" 81 7F "b" is "a?b".
    Case("936: bytes that read as an ASCII name", "zh_CN.UTF-8", True,
         [b"a\x81\x7Fb", b"a?b", b"a\x80b"],
         [("IsUser", "a?b", True), ("RemoveUser", "a?b", True), ("IsUser", "a?b", False),
          ("IsUser", "a\u20ACb", True), ("AddUser", "\u30FB", False)],
         [USERS] + remove_user(1, 2) + [USERS] * 2,
         [NOT_936]),
]


def word(text):
    return "".join("\\u%04X" % ord(unit) for unit in text)


def script_of(case):
    lines = ["hooks", "expect hooks installed", "create", "expect result nonzero, object new", "init",
             "expect bool true", 'call Init 127.0.0.1 i:{port} admin ""', "expect returned true, result bool true"]
    for method, name, answer in case.calls:
        password = " pw" if method == "AddUser" else ""
        lines += ["call %s %s%s" % (method, word(name), password),
                  "expect returned true, result bool %s" % ("true" if answer else "false")]
    lines += ["destroy", "expect long 0, object null"]
    lines += ["trace-has " + line for line in case.traced]
    lines += ["sim-commands"] + ["sim-command " + c for c in case.commands]
    return "\n".join(lines) + "\n"


def locale_missing(name):
    listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, universal_newlines=True).stdout.split()
    wanted = name.lower().replace("utf-8", "utf8")
    return name.split(".")[0] != "C" and wanted not in [n.lower() for n in listed]


def run_case(args, case, work):
    if case.wine_only and not args.host.startswith("wine-"):
        return True
    if locale_missing(case.locale):
        print("=== %s: FAILED: the %s locale is missing (scripts/install-deps.sh makes it)" % (case.name, case.locale))
        return False
    seed = os.path.join(work, "users.json")
    with open(seed, "w") as f:
        json.dump([user.decode("latin-1") for user in case.users], f)
    os.environ["LC_ALL"] = case.locale
    run = run_host.run_script(args.host, args.mkhost, args.library, script_of(case),
                              sim_args=["--version", "6.40", "--no-default-trial", "--seed", seed],
                              timeout=args.timeout, script_dir=HERE)
    return run_host.told(case.name, run)


def main():
    args = run_host.driver_arguments(__doc__, 120).parse_args()
    with tempfile.TemporaryDirectory(prefix="mk-code-pages-") as work:
        return 0 if all([run_case(args, case, work) for case in CASES]) else 1


if __name__ == "__main__":
    sys.exit(main())
