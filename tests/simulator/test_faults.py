"""Each fault option does what it says, on the connections it is aimed at."""

import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from simulator import Simulator  # noqa: E402
from api_client import Client  # noqa: E402
from framing import sentence  # noqa: E402

CHALLENGE = "0123456789abcdef0123456789abcdef"
CHALLENGE_REPLY = sentence(b"!done", b"=ret=" + CHALLENGE.encode())
LOGIN = (b"/login", b"=name=admin", b"=password=")


def quiet(client, seconds=0.3):
    """True when nothing arrives within the time and the connection is still open."""
    client.sock.settimeout(seconds)
    try:
        return False if client.sock.recv(1) is not None else True
    except socket.timeout:
        return True
    finally:
        client.sock.settimeout(10)


class CloseFaults(unittest.TestCase):
    def test_close_after_login(self):
        for version, classic in [("6.40", True), ("6.44", True), ("6.44", False), ("7.10", False)]:
            with self.subTest(version=version, classic=classic), \
                    Simulator(["--version", version, "--close-after-login"]) as sim, Client(sim.port) as c:
                if classic:
                    first, second = c.classic_login()
                else:
                    second = c.current_login()
                self.assertEqual(second, [[b"!done"]])
                self.assertEqual(c.read_all(), b"")

    def test_failed_login_does_not_close(self):
        with Simulator(["--close-after-login"]) as sim, Client(sim.port) as c:
            self.assertEqual(c.call(b"/login", b"=name=admin", b"=password=x")[0][0], b"!trap")
            self.assertEqual(c.current_login(), [[b"!done"]])
            self.assertEqual(c.read_all(), b"")

    def test_close_reply_at(self):
        # (sentences sent before, K:BYTES, bytes expected before the close)
        not_logged_in = sentence(b"!trap", b"=message=not logged in") + sentence(b"!done")
        cases = [
            ([b"/login"], "1:0", b""),
            ([b"/login"], "1:3", CHALLENGE_REPLY[:3]),
            ([b"/login"], "1:1000", CHALLENGE_REPLY),
            ([b"/login", b"/login"], "2:1", CHALLENGE_REPLY + b"\x05"),
            ([b"/login", b"/ip/hotspot/user/print"], "2:30", CHALLENGE_REPLY + not_logged_in[:30]),
        ]
        for sent, spec, expected in cases:
            with self.subTest(spec=spec, sent=sent), \
                    Simulator(["--close-reply-at", spec, "--challenge", CHALLENGE]) as sim, Client(sim.port) as c:
                for command in sent:
                    c.send(command)
                self.assertEqual(c.read_all(), expected)

    def test_empty_sentences_do_not_count(self):
        with Simulator(["--close-reply-at", "2:0", "--challenge", CHALLENGE]) as sim, Client(sim.port) as c:
            c.raw(b"\x00" + sentence(b"/login") + b"\x00\x00")
            self.assertEqual(c.reply(), [[b"!done", b"=ret=" + CHALLENGE.encode()]])
            c.send(*LOGIN)
            self.assertEqual(c.read_all(), b"")
            self.assertEqual(len(sim.received()), 2)

    def test_garbage_reply(self):
        def garbage(seed):
            with Simulator(["--garbage-reply", "2", "--garbage-bytes", "40", "--random-seed", seed]) as sim, \
                    Client(sim.port) as c:
                self.assertEqual(c.current_login(), [[b"!done"]])
                c.send(b"/ip/hotspot/user/print")
                return c.read_all()

        first = garbage("5")
        self.assertEqual(len(first), 40)
        self.assertEqual(garbage("5"), first)
        self.assertNotEqual(garbage("6"), first)

    def test_silent_after(self):
        with Simulator(["--silent-after", "2"]) as sim, Client(sim.port) as c:
            self.assertEqual(c.current_login(), [[b"!done"]])
            c.send(b"/ip/hotspot/user/print")
            self.assertTrue(quiet(c))
            c.send(b"/quit")
            self.assertTrue(quiet(c))
            self.assertTrue(sim.wait_for_received(3))
            self.assertEqual(sim.received()[2], [b"/quit"])
            self.assertEqual(sim.closed_connections(), 0)

    def test_fault_connection_limits_the_faults(self):
        with Simulator(["--fault-connection", "2", "--close-reply-at", "1:0", "--silent-after", "1"]) as sim:
            with Client(sim.port) as one, Client(sim.port) as two, Client(sim.port) as three:
                self.assertTrue(sim.wait_for(lambda: sim.connections() == 3))
                self.assertEqual(one.current_login(), [[b"!done"]])
                self.assertEqual(three.current_login(), [[b"!done"]])
                two.send(*LOGIN)
                self.assertTrue(quiet(two))


class ByteAtATime(unittest.TestCase):
    def listing_in_pieces(self, extra):
        with Simulator(["--many-users", "40"] + extra) as sim, Client(sim.port) as c:
            c.current_login()
            c.send(b"/ip/hotspot/user/print")
            data, pieces = b"", 0
            while not data.endswith(sentence(b"!done")):
                chunk = c.sock.recv(65536)
                self.assertTrue(chunk)
                data += chunk
                pieces += 1
            return data, pieces

    def test_same_bytes_in_many_sends(self):
        whole, few = self.listing_in_pieces([])
        self.assertGreater(len(whole), 4000)
        # One send per byte reaches a reader that waits as scattered small pieces, unless the
        # reader was not scheduled while the bytes came (a loaded machine): then they arrive
        # together, so a few tries are allowed before the pieces count as not scattered.
        counts = []
        for _ in range(5):
            bytewise, many = self.listing_in_pieces(["--byte-at-a-time"])
            self.assertEqual(bytewise, whole)
            counts.append(many)
            if many > 10 * few:
                return
        self.fail("the byte-at-a-time listing came in %s pieces, the whole one in %d" % (counts, few))


if __name__ == "__main__":
    unittest.main()
