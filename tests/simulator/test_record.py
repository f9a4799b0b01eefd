"""The record file, the framing of what clients send, start-up and shutdown of the program."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from simulator import SCRIPT, Simulator, free_unused_port  # noqa: E402
from api_client import Client  # noqa: E402
from framing import sentence, word as frame  # noqa: E402

EVERY_BYTE = bytes(range(1, 256)) + b"\x00" + bytes(range(256))


class Record(unittest.TestCase):
    def test_words_with_any_byte_and_any_length_come_back_exactly(self):
        words = [b"/ip/hotspot/user/add", b"=name=" + EVERY_BYTE, b"=password=" + b"p" * 0x80,
                 b"=x=" + b"y" * 0x4000, b"=z=" + b"w" * 0x200000]
        with Simulator() as sim, Client(sim.port) as c:
            c.current_login()
            self.assertEqual(c.call(*words)[0][0], b"!done")
            self.assertEqual(sim.received()[1], words)
            listing = c.call(b"/ip/hotspot/user/print")
            self.assertEqual(listing[1][2], b"=name=" + EVERY_BYTE)

    def test_raw_file_format(self):
        path = tempfile.mktemp(prefix="routersim-raw-")
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        p = subprocess.Popen([sys.executable, os.path.normpath(SCRIPT), "--port", "0", "--record", path],
                             stdout=subprocess.PIPE)
        with Client(int(p.stdout.readline().rsplit(b":", 1)[1])) as c:
            c.call(b"/login", b"=name=\xc8\xe2", b'=password="\\')
            with open(path, "rb") as f:
                lines = f.read().split(b"\n")
        p.terminate()
        self.assertEqual(p.wait(10), 0)
        p.stdout.close()
        self.assertEqual(lines, [b'{"conn": 1, "words": ["/login", "=name=\\u00c8\\u00e2", "=password=\\"\\\\"]}', b""])

    def test_connections_are_numbered_in_accept_order(self):
        with Simulator() as sim:
            a = Client(sim.port)
            self.assertTrue(sim.wait_for(lambda: sim.connections() == 1))
            b = Client(sim.port)
            self.assertTrue(sim.wait_for(lambda: sim.connections() == 2))
            b.call(b"/login")
            a.call(b"/quit")
            b.call(b"/quit")
            self.assertEqual(sim.received_on(1), [[b"/quit"]])
            self.assertEqual(sim.received_on(2), [[b"/login"], [b"/quit"]])
            self.assertEqual(sim.received(), [[b"/login"], [b"/quit"], [b"/quit"]])
            self.assertTrue(sim.wait_for_closed(2))
            a.close()
            b.close()

    def test_stats_lines(self):
        path = tempfile.mktemp(prefix="routersim-stats-")
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        with Simulator(["--stats", path, "--many-users", "5"]) as sim, Client(sim.port) as c:
            c.current_login()
            listing = c.call(b"/ip/hotspot/user/print")
        with open(path) as f:
            stats = [json.loads(line) for line in f]
        self.assertEqual([(s["conn"], s["sentence"], s["command"]) for s in stats],
                         [(1, 1, "/login"), (1, 2, "/ip/hotspot/user/print")])
        self.assertEqual(stats[1]["bytes"], sum(len(sentence(*words)) for words in listing))
        self.assertNotIn("log", stats[0])

    def test_stats_line_of_a_refused_login_says_what_it_logged(self):
        path = tempfile.mktemp(prefix="routersim-stats-")
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        with Simulator(["--stats", path]) as sim, Client(sim.port) as c:
            c.call(b"/login", b"=name=admin", b"=password=wrong")
        with open(path) as f:
            stats = [json.loads(line) for line in f]
        self.assertEqual(stats[0]["log"], ["login failure for user admin from 127.0.0.1 via api"])


class Framing(unittest.TestCase):
    def test_reserved_control_byte_ends_the_connection(self):
        with Simulator() as sim, Client(sim.port) as c:
            c.raw(frame(b"/login") + b"\xf8")
            self.assertEqual(c.read_all(), b"")
            self.assertEqual(sim.received(), [])

    def test_five_byte_length_form_is_read(self):
        with Simulator() as sim, Client(sim.port) as c:
            c.raw(b"\xf0\x00\x00\x00\x06/login\x00")
            self.assertEqual(c.reply()[0][0], b"!done")

    def test_unfinished_sentence_is_not_recorded(self):
        with Simulator() as sim:
            with Client(sim.port) as c:
                c.raw(frame(b"/login") + frame(b"=name=admin"))
            self.assertTrue(sim.wait_for_closed(1))
            self.assertEqual(sim.received(), [])


class Program(unittest.TestCase):
    def run_sim(self, *args):
        return subprocess.Popen([sys.executable, os.path.normpath(SCRIPT)] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_first_line_and_clean_exit_on_each_signal(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                p = self.run_sim("--port", "0", "--many-users", "20000")
                line = p.stdout.readline()
                self.assertRegex(line, rb"^routersim listening on 127\.0\.0\.1:[1-9][0-9]*\n$")
                port = int(line.rsplit(b":", 1)[1])
                # A client that never reads leaves the simulator blocked in a send.
                c = Client(port)
                c.current_login()
                c.send(b"/ip/hotspot/user/print")
                c.send(b"/ip/hotspot/user/print")
                p.send_signal(sig)
                self.assertEqual(p.wait(10), 0)
                self.assertEqual(p.stdout.read(), b"")
                c.close()
                p.stdout.close()
                p.stderr.close()

    def test_given_port_and_refused_options(self):
        port = free_unused_port()
        with Simulator(["--port", str(port)]) as sim:
            self.assertEqual(sim.port, port)
        for args in (["--host", "10.0.0.1"], ["--host", "2001:db8::1"], ["--version", "7.x"], ["--challenge", "00"],
                     ["--close-reply-at", "0:5"], ["--silent-after", "0"]):
            with self.subTest(args=args):
                p = self.run_sim("--port", "0", *args)
                out, err = p.communicate(timeout=10)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(out, b"")
                self.assertIn(b"usage", err)


if __name__ == "__main__":
    unittest.main()
