#!/usr/bin/env python3
"""Init over TLS on one host program, against the simulator's api-ssl, one case a run:

    run_tls.py --host native --mkhost build/.../mkhost --library build/.../MK-linux-x64-testhooks.so

The certificates are made fresh (tests/support/test_certs.py). The test's root is made known
the way the platform looks for trust: on Linux OpenSSL's SSL_CERT_FILE, under Wine the
prefix's root store (tests/tls/wine_trust.py). Every failure must be a clean one: Init answers
False with its notice, later calls answer False at once, nothing waits.
"""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "host"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import run_host  # noqa: E402
import test_certs  # noqa: E402

HEADER = """hooks
expect hooks installed
create
expect result nonzero, object new
init
expect bool true
"""

# Login and the four methods, all through the TLS connection.
WHOLE_JOB = """call Init @ADDRESS@ i:{port} admin ""
expect returned true, result bool true
notices
expect notices none
call IsUser bob
expect returned true, result bool true
call AddUser carol s3cret
expect returned true, result bool true
call IsUser carol
expect returned true, result bool true
call RemoveUser carol
expect returned true, result bool true
call IsUser carol
expect returned true, result bool false
sim-sentence /ip/hotspot/user/add =name=carol =password=s3cret
trace-has Logged in successfully.
"""

REFUSED = """call Init @ADDRESS@ i:{port} admin ""
expect returned true, result bool false
took < @WITHIN@
notices
expect notices "@NOTICE@"
call IsUser bob
expect returned true, result bool false
"""

CONNECT_MS = 1500
SILENCE_MS = 1000
MARGIN_MS = 4000  # Wine's start-up of a call and a loaded machine
DEFAULT_TIMEOUT = 60  # seconds a case may take; a longer --timeout (valgrind) lengthens the time-outs alike

FOOTER = """destroy
expect long 0, object null
"""


def colons(hex_text):
    return ":".join(hex_text[i:i + 2] for i in range(0, len(hex_text), 2))


def cases(c, scale):
    """(name, simulator arguments, script body, trust the test root, fingerprint traced or None, trace line start)
    scale: how much slower than usual the host runs (valgrind), for the shortened time-outs."""
    good = ["--tls", c["good"]["cert"], c["good"]["key"]]
    pin_good = "#sha256=" + colons(c["good"]["sha256"])
    pin_self = "#sha256=" + c["self"]["sha256"].lower()
    refused = lambda address, notice="Could not connect.", within=30000: REFUSED.replace(
        "@ADDRESS@", address).replace("@NOTICE@", notice).replace("@WITHIN@", str(int(within)))
    # The silence time-out shortened: a peer that never answers the handshake costs one second,
    # Init as a whole two (twice the silence time-out).
    silence = int(SILENCE_MS * scale)
    bounded = "timeouts %d %d\nexpect timeouts set\n" % (CONNECT_MS * scale, silence)
    within = silence + MARGIN_MS * scale
    # Three seconds for the cases whose Init must succeed: a handshake and a login on a slow host.
    roomy = "timeouts %d %d\nexpect timeouts set\n" % (CONNECT_MS * scale, 3 * silence)
    whole = lambda address: WHOLE_JOB.replace("@ADDRESS@", address)
    return [
        ("pinned, colons", good, whole("tls://127.0.0.1" + pin_good), False, c["good"]["sha256"], None),
        ("pinned self-signed, bare lowercase digits", ["--tls", c["self"]["cert"], c["self"]["key"]],
         whole("tls://127.0.0.1" + pin_self), False, c["self"]["sha256"], None),
        ("IPv6 address, pinned", ["--host", "::1"] + good, whole("tls://[::1]" + pin_good), False,
         c["good"]["sha256"], None),
        ("trusted root, by name", good, whole("tls://localhost"), True, c["good"]["sha256"], None),
        ("trusted root, by address", good, whole("tls://127.0.0.1"), True, c["good"]["sha256"], None),
        # Next to the trusted cases: the root taken out again is trusted no more.
        ("root not trusted, by name", good, refused("tls://localhost"), False, None,
         "TLS handshake failed: certificate refused: "),
        ("wrong fingerprint", good, refused("tls://127.0.0.1" + pin_self), True, None, "TLS handshake failed: "),
        ("untrusted self-signed", ["--tls", c["self"]["cert"], c["self"]["key"]], refused("tls://127.0.0.1"),
         True, None, "TLS handshake failed: "),
        ("expired", ["--tls", c["expired"]["cert"], c["expired"]["key"]], refused("tls://127.0.0.1"), True, None,
         "TLS handshake failed: "),
        ("wrong name", ["--tls", c["wrong_name"]["cert"], c["wrong_name"]["key"]], refused("tls://localhost"), True,
         None, "TLS handshake failed: "),
        ("anonymous Diffie-Hellman only", ["--tls-anonymous"], refused("tls://127.0.0.1" + pin_good), True, None,
         "TLS handshake failed: "),
        ("handshake that stops", good + ["--tls-stall"],
         bounded + refused("tls://127.0.0.1" + pin_good, within=within), False, None,
         "TLS handshake failed: timed out waiting for the router during the handshake"),
        # Every byte within the silence time-out, the handshake never done: Init's own bound ends it.
        ("handshake trickled a byte at a time", good + ["--tls-trickle", "200"],
         bounded + refused("tls://127.0.0.1" + pin_good, within=2 * silence + MARGIN_MS * scale), False, None,
         "TLS handshake failed: timed out waiting for the router during the handshake"),
        # A dotted address is read as the plain form reads it: leading zeros decimal, four parts.
        ("leading zero in a dotted address, pinned", good,
         whole("tls://0127.000.0.01" + pin_good) + "sim-connections 1\n", False,
         c["good"]["sha256"], "Successfully connected to 127.0.0.1"),
        ("dotted address of two parts", good, refused("tls://127.1" + pin_good) + "sim-connections 0\n", False, None,
         "Malformed TLS address: not four decimal numbers joined by dots"),
        # The router's silence after the login reaches the wire through TLS as a time-out.
        ("silent after the login", good + ["--silent-after", "2"],
         roomy + 'call Init tls://127.0.0.1%s i:{port} admin ""\nexpect returned true, result bool true\n'
         "call IsUser bob\nexpect returned true, result bool false\ntook < %d\n"
         % (pin_good, 3 * silence + MARGIN_MS * scale), False,
         c["good"]["sha256"], "Timed out waiting for the router"),
        # The plain service may read the client's hello as the start of a long word and wait.
        ("plain server, tls form", [], bounded + refused("tls://127.0.0.1" + pin_good, within=within), True,
         None, "TLS handshake failed: "),
        # Bounded too: the answer must not depend on how soon the simulator's TLS side gives up.
        ("TLS server, plain form", good, bounded + refused("127.0.0.1", "Could not login.", within), True, None,
         None),
        ("close right after the handshake", good + ["--tls-close-after-handshake"],
         bounded + refused("tls://127.0.0.1" + pin_good, "Could not login.", within), True, c["good"]["sha256"],
         None),
        ("wrong certificate on the first connection, right one on the second",
         good + ["--tls-wrong", c["self"]["cert"], c["self"]["key"], "--fault-connection", "1"],
         refused("tls://127.0.0.1" + pin_good) + whole("tls://127.0.0.1" + pin_good), False, c["good"]["sha256"],
         "TLS handshake failed: certificate refused"),
        ("nothing listening", good, refused("tls://127.0.0.1" + pin_good).replace("{port}", "{free_port}"), False,
         None, "Could not connect to 127.0.0.1: "),
        ("malformed: fingerprint one digit short", good, refused("tls://127.0.0.1" + pin_good[:-1]), False, None,
         "Malformed TLS address: "),
        ("malformed: port in the host", good, refused("tls://127.0.0.1:8729"), False, None, "Malformed TLS address: "),
        ("malformed: no host", good, refused("tls://" + pin_good), False, None, "Malformed TLS address: "),
    ]


def wine_cases(c):
    """Wine only: the DLLs load the system's TLS on the first tls:// connect; without it the DLL
    still loads and TLS fails cleanly (the overrides disable a system DLL for one run)."""
    good = ["--tls", c["good"]["cert"], c["good"]["key"]]
    pin_good = "#sha256=" + colons(c["good"]["sha256"])
    refused = REFUSED.replace("@ADDRESS@", "tls://127.0.0.1" + pin_good).replace(
        "@NOTICE@", "Could not connect.").replace("@WITHIN@", "30000")
    return [
        ("no secur32.dll: TLS refused, the DLL still loads", good, refused, False, None,
         "TLS handshake failed: cannot load secur32.dll", "secur32=d"),
        ("no crypt32.dll: TLS refused, the DLL still loads", good, refused, False, None,
         "TLS handshake failed: cannot load crypt32.dll", "crypt32=d"),
    ]


def check_tls_lines(run, fingerprint):
    """Exactly one line says the connection is TLS, with the accepted certificate's fingerprint."""
    lines = [t for t in run.trace if t.startswith("TLS TLSv")]
    if fingerprint is None:
        if lines:
            run.failures.append("a refused connection traced %r" % lines)
        return
    wanted = [t for t in lines if t.endswith("certificate SHA-256 " + colons(fingerprint))]
    connections = sum(1 for t in run.trace if t == "Logged in successfully.") or 1
    if len(lines) != connections or len(wanted) != len(lines):
        run.failures.append("TLS lines %r, wanted %d ending in the fingerprint %s" % (lines, connections, fingerprint))


def main():
    parser = run_host.driver_arguments(__doc__, DEFAULT_TIMEOUT)
    parser.add_argument("--trust-tool", help="Wine: trust_root.exe of the host's bitness")
    args = parser.parse_args()
    failed = []
    with tempfile.TemporaryDirectory(prefix="mk-tls-") as folder:
        certificates = test_certs.make(folder)
        trust = None
        if args.host.startswith("wine-"):
            import wine_trust
            trust = wine_trust.WineTrust(args.host, args.trust_tool, certificates["ca"]["der"])
        try:
            scale = max(1.0, args.timeout / DEFAULT_TIMEOUT)
            table = [case + (None,) for case in cases(certificates, scale)]
            if trust:
                table += wine_cases(certificates)
            for name, sim_args, body, trusted, fingerprint, reason, overrides in table:
                if overrides:
                    os.environ["MK_WINE_OVERRIDES"] = overrides
                else:
                    os.environ.pop("MK_WINE_OVERRIDES", None)
                if trust:
                    trust.set(trusted)
                elif trusted:
                    os.environ["SSL_CERT_FILE"] = certificates["ca"]["cert"]
                else:
                    os.environ.pop("SSL_CERT_FILE", None)
                started = time.monotonic()
                text = HEADER + body + FOOTER
                if reason:
                    text += "trace-start %s\n" % reason
                run = run_host.run_script(args.host, args.mkhost, args.library, text,
                                          ["--user", "bob:pw"] + sim_args, timeout=args.timeout)
                check_tls_lines(run, fingerprint)
                seconds = time.monotonic() - started
                print("%-70s %s  %.1f s" % (name, "ok" if run.ok else "FAILED", seconds))
                if not run.ok:
                    print(run.report())
                    failed.append(name)
        finally:
            if trust:
                trust.set(False)
    if failed:
        print("FAILED on %s: %s" % (args.host, "; ".join(failed)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
