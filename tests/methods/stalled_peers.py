#!/usr/bin/env python3
"""Routers that stop answering, flood, trickle or drop packets, on one host program.

    stalled_peers.py --host wine-x86 --mkhost ... --library ...-testhooks.dll [--dropped]

Each case of the table runs its own script against its own simulator (faults on the first
connection only) with the time-outs shortened through the test hooks: the call comes back
within its bound and a margin, answers as it should, the host lives on, and the next Init on
the same object logs in and works. --dropped runs the one case that needs a network namespace
of its own, where an nftables rule drops every packet to the router's port, and the two cases
of a tls:// name whose lookup or addresses never answer: the host program runs in a mount
namespace of its own whose /etc/hosts gives the name 30 addresses there, and whose
/etc/resolv.conf names servers there that drop every query. It exits 77 (skipped) when not root.
"""

import collections
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))

import run_host  # noqa: E402

CONNECT_MS = 1500
SILENCE_MS = 1000
INIT_MS = 2 * SILENCE_MS  # a whole Init: twice the silence time-out
MARGIN_MS = 3000  # Wine's start-up of a call and a loaded machine
DEFAULT_TIMEOUT = 150  # seconds a case may take; a longer --timeout (valgrind) widens the margins alike
SKIPPED = 77

# took: (">=", ms) at least, or ("<", bound, margin): within the bound and the margin, which grows
# with a slow run's --timeout.
Case = collections.namedtuple("Case", "name sim logged_in call answer took notice checks")

TIMED_OUT = ["trace-sequence Timed out waiting for the router || Connection closed || Closing socket"]

CASES = [
    Case("accepts and never answers", "--silent-after 1", False, 'call Init 127.0.0.1 i:{port} admin ""', "false",
         ("<", SILENCE_MS, MARGIN_MS), '"Could not login."', TIMED_OUT),
    Case("answers the login, then nothing", "--silent-after 3", True, "call IsUser default-trial", "false",
         ("<", SILENCE_MS, MARGIN_MS), "none", TIMED_OUT),
    Case("silent after the login, RemoveUser", "--silent-after 3", True, "call RemoveUser default-trial", "false",
         ("<", SILENCE_MS, MARGIN_MS), "none", TIMED_OUT),
    # Half of a 100,000-entry listing arrives (reading it takes its own time), then silence.
    Case("stops halfway through a long listing", "--many-users 100000 --stall-reply-at 3:5000000", True,
         "call IsUser guest-100000", "false", ("<", SILENCE_MS, 20000), "none", TIMED_OUT + ["trace-large"]),
    # 512 bytes every 100 ms: the whole listing takes seconds, each gap a tenth of the bound.
    Case("trickles a listing steadily", "--many-users 100 --trickle 512:100", True, "call IsUser guest-000100",
         "true", (">=", 2 * SILENCE_MS), "none", ["trace-lacks Timed out waiting for the router"]),
    # A byte every 200 ms, each far within the silence time-out, never a whole sentence within it.
    Case("trickles a listing one byte at a time", "--many-users 100 --trickle 1:200 --trickle-from 3", True,
         "call IsUser guest-000100", "false", ("<", SILENCE_MS, MARGIN_MS), "none", TIMED_OUT),
    # Six million one-word sentences: far below the byte bound, far beyond what memory can hold.
    Case("floods a reply with tiny sentences", "--flood-reply 3:12000000", True, "call IsUser default-trial", "false",
         ("<", 0, 120000), "none", ["trace-has Reply too long", "trace-large"]),
]

DROPPED = Case("drops every packet", None, False, 'call Init {drop_host} i:8728 admin ""', "false",
               ("<", CONNECT_MS, MARGIN_MS), '"Could not connect."',
               ["trace-has Timed out connecting to {drop_host}",
                "on native stderr-has Connection problem: Connection timed out",
                # Wine's message table has no text for WSAETIMEDOUT: the code stands in for it.
                "on wine stderr-has Connection problem: Windows Sockets error 10060"])

# A pin that matches nothing: these never get as far as a handshake.
NO_PIN = "#sha256=" + "00" * 32
NAMED_ADDRESSES = 30
LOOKUPS = [
    Case("a tls:// name with 30 addresses that drop packets", None, False,
         'call Init tls://mk-router.test%s i:8728 admin ""' % NO_PIN, "false", ("<", INIT_MS, MARGIN_MS),
         '"Could not connect."',
         ["trace-has Timed out connecting to {first_address}", "trace-start Init's time bound passed: "]),
    Case("a tls:// name whose name servers drop every query", None, False,
         'call Init tls://mk-unanswered.test%s i:8728 admin ""' % NO_PIN, "false", ("<", INIT_MS, MARGIN_MS),
         '"Could not connect."',
         # The lookup left behind is still running when the host ends (scripts/valgrind.supp).
         ["trace-has Could not look up mk-unanswered.test: the name lookup did not end in time"]),
]


def took_line(took, scale):
    if took[0] == ">=":
        return "took >= %d" % took[1]
    return "took < %d" % (took[1] + took[2] * scale)


def script_of(case, values, scale):
    lines = ["sim --version 6.40 --fault-connection 1 " + (case.sim or ""),
             "hooks", "expect hooks installed",
             "timeouts %d %d" % (CONNECT_MS, SILENCE_MS), "expect timeouts set",
             "create", "expect result nonzero, object new", "init", "expect bool true"]
    if case.logged_in:
        lines += ['call Init 127.0.0.1 i:{port} admin ""', "expect returned true, result bool true"]
    lines += [case.call, "expect returned true, result bool " + case.answer, took_line(case.took, scale), "elapsed",
              "notices", "expect notices " + case.notice]
    lines += case.checks
    # The same object again, on a connection without faults: a trap still reads as a trap.
    lines += ['call Init 127.0.0.1 i:{port} admin ""', "expect returned true, result bool true",
              "call AddUser default-trial pw", "expect returned true, result bool false",
              "call AddUser guest-after pw", "expect returned true, result bool true",
              "call IsUser guest-after", "expect returned true, result bool true",
              "destroy", "expect long 0, object null"]
    text = "\n".join(lines) + "\n"
    for key, value in values.items():
        text = text.replace("{%s}" % key, value)
    return text


class DropNamespace:
    """A network namespace reached over a veth pair, with 30 more addresses of its own; its
    nftables rules drop TCP to port 8728 and every name query."""

    def __init__(self):
        pid = os.getpid()
        self.name = "mkdrop%d" % pid
        self.outer, self.inner = "mkd%da" % (pid % 100000), "mkd%db" % (pid % 100000)
        subnet = "10.%d.%d." % (16 + pid % 200, (pid >> 8) % 64 * 4)  # a /30 of its own, most likely
        self.host_address, self.address = subnet + "1", subnet + "2"
        self.block = subnet + "64/26"
        self.named = [subnet + str(65 + i) for i in range(NAMED_ADDRESSES)]

    def __enter__(self):
        steps = [["ip", "netns", "add", self.name],
                 ["ip", "link", "add", self.outer, "type", "veth", "peer", "name", self.inner],
                 ["ip", "link", "set", self.inner, "netns", self.name],
                 ["ip", "addr", "add", self.host_address + "/30", "dev", self.outer],
                 ["ip", "link", "set", self.outer, "up"],
                 ["ip", "-n", self.name, "addr", "add", self.address + "/30", "dev", self.inner],
                 ["ip", "-n", self.name, "link", "set", self.inner, "up"],
                 ["ip", "-n", self.name, "link", "set", "lo", "up"],
                 ["ip", "-n", self.name, "route", "add", "local", self.block, "dev", "lo"],
                 ["ip", "route", "add", self.block, "via", self.address],
                 ["ip", "netns", "exec", self.name, "nft",
                  "add table inet mk; add chain inet mk input { type filter hook input priority 0; }; "
                  "add rule inet mk input tcp dport 8728 drop; add rule inet mk input udp dport 53 drop; "
                  "add rule inet mk input tcp dport 53 drop"]]
        try:
            for step in steps:
                subprocess.run(step, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except (subprocess.CalledProcessError, OSError) as e:
            self.__exit__()
            raise RuntimeError("could not make the namespace: %s %s" % (e, getattr(e, "stderr", b"").decode()))
        return self

    def __exit__(self, *exc):
        # Deleting the namespace deletes the veth pair with it.
        subprocess.run(["ip", "netns", "delete", self.name], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        subprocess.run(["ip", "link", "delete", self.outer], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return False


class LookupFiles:
    """/etc/hosts (the machine's and more lines) and /etc/resolv.conf for the host program alone,
    bound over the machine's in a mount namespace of its own (and over a Debian 11 root's
    resolv.conf, which is its own); tests/methods/unanswered_lookups.py uses them too."""

    def __init__(self, host, resolv_text, more_hosts=""):
        self.folder = tempfile.TemporaryDirectory(prefix="mk-lookup-")
        hosts = os.path.join(self.folder.name, "hosts")
        resolv = os.path.join(self.folder.name, "resolv.conf")
        with open("/etc/hosts") as f:
            machine = f.read()
        with open(hosts, "w") as f:
            f.write(machine.rstrip("\n") + "\n" + more_hosts)
        with open(resolv, "w") as f:
            f.write(resolv_text)
        root_resolv = ""
        if host.startswith("bullseye-"):
            roots = os.environ.get("MK_OLD_ROOTS") or os.path.join(run_host.REPO, "build", "roots")
            root_resolv = os.path.join(roots, "bullseye-" + host.split("-")[1], "etc", "resolv.conf")
        self.prefix = ["unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                       'set -e; mount --bind "$1" /etc/hosts; mount --bind "$2" /etc/resolv.conf; '
                       'if [ -n "$3" ]; then mount --bind "$2" "$3"; fi; shift 3; exec "$@"',
                       "mk-lookup", hosts, resolv, root_resolv]

    def close(self):
        self.folder.cleanup()


def run_case(args, case, values, command_prefix=None):
    scale = max(1.0, args.timeout / DEFAULT_TIMEOUT)
    run = run_host.run_script(args.host, args.mkhost, args.library, script_of(case, values, scale),
                              timeout=args.timeout, script_dir=HERE, command_prefix=command_prefix)
    took = next((line for line in run.output if line.startswith("elapsed ")), "")
    print("=== %s: %s (%s)" % (case.name, "ok" if run.ok else "FAILED", took))
    if not run.ok:
        print(run.report())
    return run.ok


def main():
    parser = run_host.driver_arguments(__doc__, DEFAULT_TIMEOUT)
    parser.add_argument("--dropped", action="store_true", help="the dropped-packet case alone")
    args = parser.parse_args()
    if args.dropped:
        if os.geteuid() != 0:
            print("SKIPPED: the dropped-packet case makes a network namespace and needs root")
            return SKIPPED
        with DropNamespace() as namespace:
            ok = run_case(args, DROPPED, {"drop_host": namespace.address})
            files = LookupFiles(args.host,
                                "nameserver %s\nnameserver %s\nnameserver %s\noptions timeout:4 attempts:2\n"
                                % (namespace.address, namespace.named[-1], namespace.named[-2]),
                                "".join("%s mk-router.test\n" % a for a in namespace.named))
            try:
                values = {"first_address": namespace.named[0]}
                ok = all([run_case(args, case, values, files.prefix) for case in LOOKUPS]) and ok
            finally:
                files.close()
    else:
        ok = all([run_case(args, case, {}) for case in CASES])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
