"""The login generations answer as real routers do."""

import hashlib
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from simulator import Simulator  # noqa: E402
from api_client import Client  # noqa: E402

CHALLENGE = bytes.fromhex("00ff0000112233445566778899aabb00")  # zero bytes inside and at both ends
BAD_CURRENT = [[b"!trap", b"=message=invalid user name or password (6)"], [b"!done"]]
BAD_CLASSIC = [[b"!trap", b"=message=cannot log in"], [b"!done"]]
DONE = [[b"!done"]]
NOT_LOGGED_IN = [[b"!trap", b"=message=not logged in"], [b"!done"]]


def response(password, challenge=CHALLENGE):
    return b"=response=00" + hashlib.md5(b"\x00" + password + challenge).hexdigest().encode()


class LoginGenerations(unittest.TestCase):
    # version, classic login with the right response, current login with the right password
    CASES = [
        ("6.40", DONE, "challenge"),
        ("6.42.12", DONE, "challenge"),
        ("6.43", DONE, DONE),
        ("6.44", DONE, DONE),
        ("6.45", DONE, DONE),
        ("6.45.1", BAD_CURRENT, DONE),
        ("6.49", BAD_CURRENT, DONE),
        ("7.10", BAD_CURRENT, DONE),
        ("7.18", BAD_CURRENT, DONE),
    ]

    def test_each_generation(self):
        for version, classic, current in self.CASES:
            with self.subTest(version=version), \
                    Simulator(["--version", version, "--admin", "boss", "--admin-password", "s3cret",
                               "--challenge", CHALLENGE.hex()]) as sim, Client(sim.port) as c:
                self.assertEqual(c.call(b"/login"), [[b"!done", b"=ret=" + CHALLENGE.hex().encode()]])
                self.assertEqual(c.call(b"/login", b"=name=boss", response(b"s3cret")), classic)
                answer = c.call(b"/login", b"=name=boss", b"=password=s3cret")
                if current == "challenge":
                    self.assertEqual(answer, [[b"!done", b"=ret=" + CHALLENGE.hex().encode()]])
                else:
                    self.assertEqual(answer, current)

    def test_bare_login_without_a_challenge(self):
        for mode, bare in (("done", DONE), ("trap", BAD_CURRENT)):
            for version in ("6.45.1", "7.18"):
                with self.subTest(mode=mode, version=version), \
                        Simulator(["--version", version, "--admin-password", "pw", "--bare-login", mode]) as sim, \
                        Client(sim.port) as c:
                    self.assertEqual(c.call(b"/login"), bare)
                    self.assertEqual(c.call(b"/ip/hotspot/user/print"), NOT_LOGGED_IN)
                    self.assertEqual(c.call(b"/login", b"=name=admin", b"=password=wrong"), BAD_CURRENT)
                    self.assertEqual(c.call(b"/login", b"=name=admin", b"=password=pw"), DONE)
        with self.assertRaises(RuntimeError):  # a router before 6.43 has no login without a challenge
            Simulator(["--version", "6.40", "--bare-login", "done"]).start()

    def test_wrong_credentials_keep_the_connection_open(self):
        cases = [
            ("6.40", [b"=name=admin", response(b"wrong")], BAD_CLASSIC),
            ("6.40", [b"=name=other", response(b"")], BAD_CLASSIC),
            ("6.44", [b"=name=admin", response(b"wrong")], BAD_CLASSIC),
            ("6.44", [b"=name=admin", b"=password=wrong"], BAD_CURRENT),
            ("6.44", [b"=name=Admin", b"=password="], BAD_CURRENT),
            ("7.10", [b"=name=admin", b"=password=x"], BAD_CURRENT),
        ]
        for version, words, expected in cases:
            with self.subTest(version=version, words=words), \
                    Simulator(["--version", version, "--challenge", CHALLENGE.hex()]) as sim, \
                    Client(sim.port) as c:
                c.call(b"/login")
                self.assertEqual(c.call(b"/login", *words), expected)
                self.assertEqual(c.call(b"/ip/hotspot/user/print"), NOT_LOGGED_IN)

    def test_classic_login_with_random_challenge_and_empty_password(self):
        with Simulator(["--version", "6.40"]) as sim, Client(sim.port) as c:
            first, second = c.classic_login()
            self.assertRegex(first[0][1], rb"^=ret=[0-9a-f]{32}$")
            self.assertEqual(second, DONE)
            with Client(sim.port) as other:
                self.assertNotEqual(other.call(b"/login")[0][1], first[0][1])

    def test_response_needs_a_challenge_of_this_connection(self):
        with Simulator(["--version", "6.40", "--challenge", CHALLENGE.hex()]) as sim:
            with Client(sim.port) as a, Client(sim.port) as b:
                a.call(b"/login")
                self.assertEqual(b.call(b"/login", b"=name=admin", response(b"")), BAD_CLASSIC)
                self.assertEqual(a.call(b"/login", b"=name=admin", response(b"")), DONE)
                self.assertEqual(a.call(b"/login", b"=name=admin", response(b"")), BAD_CLASSIC)

    def test_response_in_uppercase_hex_is_refused(self):
        with Simulator(["--version", "6.40", "--challenge", CHALLENGE.hex()]) as sim, Client(sim.port) as c:
            c.call(b"/login")
            self.assertEqual(c.call(b"/login", b"=name=admin", response(b"").upper().replace(b"=RESPONSE=", b"=response=")),
                             BAD_CLASSIC)

    def test_each_refused_login_is_one_entry_in_the_routers_log(self):
        current = lambda password, name=b"admin": [b"=name=" + name, b"=password=" + password]  # noqa: E731
        classic = lambda password, name=b"admin": [b"=name=" + name, response(password)]  # noqa: E731
        # version, the /login sentences' words after "/login" in turn, the names of the entries logged
        cases = [
            ("6.40", [[], classic(b"pw")], []),
            ("6.40", [current(b"pw"), classic(b"pw")], []),  # the current words passed over
            ("6.40", [current(b"wrong"), classic(b"wrong")], [b"admin"]),
            ("6.40", [classic(b"pw", b"guest")], [b"guest"]),  # a response to no challenge
            ("6.44", [current(b"pw")], []),
            ("6.44", [[], classic(b"pw")], []),
            ("6.44", [current(b"wrong", b"bob")], [b"bob"]),
            ("6.44", [[], classic(b"wrong")], [b"admin"]),
            ("6.45.1", [[], classic(b"pw")], [b"admin"]),  # the right response, refused all the same
            ("6.45.1", [[], classic(b"pw"), current(b"pw")], [b"admin"]),
            ("6.49", [current(b"pw")], []),
            ("7.18", [current(b"wrong"), current(b"wrong"), current(b"pw")], [b"admin", b"admin"]),
        ]
        for version, sentences, names in cases:
            with self.subTest(version=version, sentences=sentences), \
                    Simulator(["--version", version, "--admin-password", "pw", "--challenge", CHALLENGE.hex()]) \
                    as sim, Client(sim.port) as c:
                for words in sentences:
                    c.call(b"/login", *words)
                c.call(b"/ip/hotspot/user/print")  # not logged in, or logged in: no entry either way
                self.assertEqual(sim.log(), [(1, "system,error,critical",
                                              b"login failure for user " + n + b" from 127.0.0.1 via api")
                                             for n in names])

    def test_the_log_names_the_client_and_the_connection(self):
        with Simulator(["--host", "::1", "--version", "7.18", "--bare-login", "trap"]) as sim:
            with Client(sim.port, host="::1") as a, Client(sim.port, host="::1") as b:
                b.call(b"/login", b"=name=\xc8\xe2", b"=password=x")
                a.call(b"/login")
            self.assertEqual(sim.log(), [(2, "system,error,critical", b"login failure for user \xc8\xe2 from ::1 via api"),
                                         (1, "system,error,critical", b"login failure for user  from ::1 via api")])

    def test_commands_before_login_are_refused(self):
        with Simulator(["--user", "bob"]) as sim, Client(sim.port) as c:
            for command in [b"/ip/hotspot/user/print", b"/ip/hotspot/cookie/print", b"/ip/hotspot/user/add",
                            b"/nonsense"]:
                self.assertEqual(c.call(command, b"=name=x"), NOT_LOGGED_IN)
            self.assertEqual(c.current_login(), DONE)
            self.assertEqual(len(c.call(b"/ip/hotspot/user/print")), 3)


if __name__ == "__main__":
    unittest.main()
