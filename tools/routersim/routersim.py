#!/usr/bin/env python3
"""A MikroTik router's API service on loopback, for tests and for trying the add-in by hand.

    routersim.py --port 8728 --version 6.40 --user bob:secret --cookie bob --record rec.jsonl --log log.jsonl
    routersim listening on 127.0.0.1:8728
    routersim.py --port 8729 --tls router.crt router.key     (api-ssl)
    routersim.py --user-on hotspot1 guest1:pw --session guest1 --shuffle 7   (shapes of real routers)
"""

import argparse
import ipaddress
import os
import signal
import socket
import sys
import threading

from sim_commands import Router
from sim_record import Recorder, RouterLog, Stats
from sim_seed import load_seed
from sim_session import Faults, Session
from sim_state import HotspotState
from sim_tls import TlsService


def _bytes(text):
    """A command-line argument as the bytes it was given (Cyrillic in cp1251 stays cp1251)."""
    return os.fsencode(text)


def _version(text):
    try:
        parts = tuple(int(p) for p in text.split("."))
    except ValueError:
        raise argparse.ArgumentTypeError("version like 6.40, 6.45.1 or 7.18 expected")
    if not 1 <= len(parts) <= 3:
        raise argparse.ArgumentTypeError("version like 6.40, 6.45.1 or 7.18 expected")
    return parts + (0,) * (3 - len(parts))


def _challenge(text):
    try:
        value = bytes.fromhex(text)
    except ValueError:
        value = b""
    if len(value) != 16:
        raise argparse.ArgumentTypeError("32 hex digits expected")
    return value


def _sentence_and_bytes(text):
    k, sep, n = text.partition(":")
    if not sep or not k.isdigit() or not n.isdigit() or int(k) < 1:
        raise argparse.ArgumentTypeError("K:BYTES expected, e.g. 3:10")
    return int(k), int(n)


def _positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("1 or more expected")
    return value


class _InOrder(argparse.Action):
    """Entries made in the order their options come on the command line: `seeded` holds (option, values)."""

    def __call__(self, parser, namespace, values, option_string=None):
        if getattr(namespace, "seeded", None) is None:
            namespace.seeded = []
        namespace.seeded.append((self.dest, values))


def parse_args(argv):
    p = argparse.ArgumentParser(description="RouterOS API simulator (loopback only).")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to listen on (::1 for IPv6)")
    p.add_argument("--port", type=int, default=8728, help="0 picks a free port")
    p.add_argument("--version", type=_version, default=_version("6.49"),
                   help="router generation: <6.43 classic login only; 6.43-6.45.0 both; "
                        ">=6.45.1 current only; >=7.18 also !empty (default 6.49)")
    p.add_argument("--admin", type=_bytes, default=b"admin", metavar="NAME", help="default admin")
    p.add_argument("--admin-password", type=_bytes, default=b"", metavar="PW", help="default empty")
    g = p.add_argument_group("hotspot state (shared by all connections)")
    p.set_defaults(seeded=[])  # the entries of the options below, in command-line order
    g.add_argument("--user", action=_InOrder, dest="user", metavar="NAME[:PW]",
                   help="a hotspot user; repeatable, a repeated name makes another entry; the entries of "
                        "these options come in command-line order")
    g.add_argument("--user-on", action=_InOrder, dest="user_on", nargs=2, metavar=("SERVER", "NAME[:PW]"),
                   help="a user bound to a hotspot server, listed =.id= =server=SERVER =name=NAME ...; "
                        "SERVER all gives the explicit default")
    g.add_argument("--user-commented", action=_InOrder, dest="user_commented", nargs=2,
                   metavar=("COMMENT", "NAME[:PW]"),
                   help="a user listed with =comment=COMMENT right after =.id= (older releases)")
    g.add_argument("--user-flagged", action=_InOrder, dest="user_flagged", metavar="NAME[:PW]",
                   help="a user listed with =disabled=no right after =.id= (older releases)")
    g.add_argument("--cookie", action=_InOrder, dest="cookie", metavar="USER",
                   help="a hotspot cookie of that user name; repeatable")
    g.add_argument("--cookie-domain", action=_InOrder, dest="cookie_domain", nargs=2, metavar=("USER", "DOMAIN"),
                   help="a cookie split from its user name: =.id= =user=USER =domain=DOMAIN ...")
    g.add_argument("--session", action=_InOrder, dest="session", metavar="USER[@SERVER]",
                   help="an active session (a device logged in) of that user, on hotspot1 or SERVER")
    g.add_argument("--many-sessions", type=int, default=0, metavar="N",
                   help="active sessions of users guest-000001...")
    g.add_argument("--shuffle", type=int, metavar="SEED",
                   help="every entry's attribute words after !re in an order of its own, repeatable by SEED")
    g.add_argument("--many-users", type=int, default=0, metavar="N", help="users guest-000001...")
    g.add_argument("--many-cookies", type=int, default=0, metavar="N",
                   help="cookies of users guest-000001...")
    g.add_argument("--seed", action="append", default=[], metavar="FILE",
                   help="users, cookies and sessions from a file: JSON, or one user name a line")
    g.add_argument("--no-default-trial", action="store_true", help="leave out the built-in *0 entry")
    g.add_argument("--challenge", type=_challenge, metavar="HEX32", help="fixed login challenge")
    g.add_argument("--bare-login", choices=("done", "trap"),
                   help="a bare /login gets !done without =ret=, or a !trap, instead of a challenge "
                        "(needs --version 6.43 or later: only the current login succeeds)")
    g.add_argument("--refuse", action="append", default=[], metavar="COMMAND", type=_bytes,
                   help="answer COMMAND with !trap =message=not enough permissions (9), "
                        "e.g. /ip/hotspot/active/remove; repeatable")
    t = p.add_argument_group("api-ssl")
    t.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="TLS on every connection (PEM files)")
    t.add_argument("--tls-anonymous", action="store_true",
                   help="TLS with anonymous Diffie-Hellman only, as a router without a certificate")
    t.add_argument("--tls-wrong", nargs=2, metavar=("CERT", "KEY"),
                   help="fault: present this certificate instead (with --fault-connection, on that one)")
    t.add_argument("--tls-stall", action="store_true", help="fault: read the client's hello, never answer")
    t.add_argument("--tls-trickle", type=_positive, metavar="MS",
                   help="fault: the handshake's answer one byte every MS milliseconds")
    t.add_argument("--tls-close-after-handshake", action="store_true",
                   help="fault: close as soon as the handshake is done")
    f = p.add_argument_group("faults (sentence K counts every non-empty sentence received, from 1)")
    f.add_argument("--close-after-login", action="store_true")
    f.add_argument("--close-reply-at", type=_sentence_and_bytes, metavar="K:BYTES",
                   help="send only the first BYTES of the K-th reply, then close")
    f.add_argument("--stall-reply-at", type=_sentence_and_bytes, metavar="K:BYTES",
                   help="send only the first BYTES of the K-th reply, then answer nothing more (stay open)")
    f.add_argument("--trickle", type=_sentence_and_bytes, metavar="BYTES:MS",
                   help="send every reply in pieces of BYTES, MS milliseconds apart")
    f.add_argument("--trickle-from", type=_positive, default=1, metavar="K",
                   help="--trickle from the K-th reply on (1: every reply, the login's too)")
    f.add_argument("--flood-reply", type=_sentence_and_bytes, metavar="K:N",
                   help="send N one-word sentences (!re) before the K-th reply")
    f.add_argument("--garbage-reply", type=_positive, metavar="K",
                   help="answer the K-th sentence with random bytes, then close")
    f.add_argument("--garbage-bytes", type=int, default=64, metavar="N", help="size of a garbage reply (64)")
    f.add_argument("--silent-after", type=_positive, metavar="K",
                   help="read but never answer the K-th sentence and later ones")
    f.add_argument("--byte-at-a-time", action="store_true", help="send every reply one byte per send")
    f.add_argument("--delay-ms", type=int, default=0, metavar="MS", help="wait before every reply")
    f.add_argument("--sentence-delay-ms", type=int, default=0, metavar="MS",
                   help="wait before each sentence of every reply (a listing's entries go out together)")
    f.add_argument("--fault-connection", type=_positive, metavar="C",
                   help="faults apply only to the C-th connection (default all)")
    f.add_argument("--random-seed", type=int, metavar="N", help="makes garbage replies repeatable")
    o = p.add_argument_group("output")
    o.add_argument("--record", metavar="FILE", help='received sentences: {"conn": 1, "words": ["/login"]}')
    o.add_argument("--record-events", action="store_true",
                   help='also {"conn": 1, "event": "open"} and "close" lines in the record')
    o.add_argument("--stats", metavar="FILE",
                   help="one line per reply: connection, sentence, bytes, seconds, and what it logged")
    o.add_argument("--log", metavar="FILE",
                   help='the router\'s log, each refused login: {"conn": 1, "topics": "system,error,critical", '
                        '"message": "login failure for user admin from 127.0.0.1 via api"}')
    args = p.parse_args(argv)
    tls_faults = args.tls_wrong or args.tls_stall or args.tls_close_after_handshake or args.tls_trickle
    if tls_faults and not (args.tls or args.tls_anonymous):
        p.error("TLS faults need --tls or --tls-anonymous")
    if args.bare_login and args.version < (6, 43, 0):
        p.error("--bare-login needs --version 6.43 or later")
    try:
        if not ipaddress.ip_address(args.host).is_loopback:
            raise ValueError
    except ValueError:
        p.error("--host must be a loopback address (127.0.0.0/8 or ::1)")
    return args


def build_state(args):
    state = HotspotState(default_trial=not args.no_default_trial, shuffle_seed=args.shuffle)
    for option, values in args.seeded:
        _seed(state, option, values)
    for i in range(1, args.many_users + 1):
        state.seed_user(b"guest-%06d" % i, b"pw%06d" % i)
    for i in range(1, args.many_cookies + 1):
        state.seed_cookie(b"guest-%06d" % i)
    for i in range(1, args.many_sessions + 1):
        state.seed_session(b"guest-%06d" % i)
    for path in args.seed:
        load_seed(path, state)
    return state


def _seed(state, option, values):
    """One entry of --user, --user-on, --user-commented, --user-flagged, --cookie, --cookie-domain, --session."""
    values = [_bytes(v) for v in ([values] if isinstance(values, str) else values)]
    if option == "cookie":
        state.seed_cookie(values[0])
    elif option == "cookie_domain":
        state.seed_cookie(values[0], domain=values[1])
    elif option == "session":
        user, at, server = values[0].rpartition(b"@")
        state.seed_session(user, server) if at else state.seed_session(server)
    else:
        name, _, password = values[-1].partition(b":")
        if option == "user_on":
            state.seed_user(name, password, server=values[0])
        elif option == "user_commented":
            state.seed_user(name, password, lead=[b"=comment=" + values[0]])
        elif option == "user_flagged":
            state.seed_user(name, password, lead=[b"=disabled=no"])
        else:
            state.seed_user(name, password)


class _Stop(Exception):
    pass


def _stop(signum, frame):
    raise _Stop()


def serve(args):
    router = Router(args.version, args.admin, args.admin_password, args.challenge, build_state(args),
                    args.bare_login, args.refuse)
    faults = Faults(args.close_after_login, args.close_reply_at, args.garbage_reply, args.silent_after,
                    args.byte_at_a_time, args.delay_ms, args.fault_connection, args.garbage_bytes,
                    args.random_seed, args.stall_reply_at, args.trickle, args.flood_reply,
                    bool(args.tls_wrong), args.tls_stall, args.tls_close_after_handshake, args.trickle_from,
                    args.tls_trickle, args.sentence_delay_ms)
    tls = None
    if args.tls or args.tls_anonymous:
        tls = TlsService(*(args.tls or (None, None)), wrong=args.tls_wrong, anonymous=args.tls_anonymous)
    recorder = Recorder(args.record, args.record_events)
    stats = Stats(args.stats)
    log = RouterLog(args.log)
    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.host, args.port))
    listener.listen(128)
    signal.signal(signal.SIGTERM, _stop)
    signal.signal(signal.SIGINT, _stop)
    conn = 0
    try:
        host, port = listener.getsockname()[:2]
        sys.stdout.write("routersim listening on %s:%d\n" % (host, port))
        sys.stdout.flush()
        while True:
            sock, _ = listener.accept()
            conn += 1
            session = Session(conn, sock, router, faults, recorder, stats, tls, log)
            threading.Thread(target=session.run, name="conn-%d" % conn, daemon=True).start()
    except _Stop:
        pass
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        listener.close()
        recorder.close()
        log.close()
        stats.close()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        serve(args)
    except OSError as exc:
        sys.stderr.write("routersim: %s\n" % exc)
        return 1
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
