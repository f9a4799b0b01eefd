"""Hotspot menus: listings in the observed word order, ids, add, remove, errors, shared state."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from simulator import Simulator  # noqa: E402
from api_client import Client  # noqa: E402

TAIL = [b"=uptime=0s", b"=bytes-in=0", b"=bytes-out=0", b"=packets-in=0", b"=packets-out=0",
        b"=dynamic=false", b"=disabled=false"]
TRIAL = [b"!re", b"=.id=*0", b"=name=default-trial"] + TAIL
DONE = [[b"!done"]]


def user(entry_id, name, password=b""):
    return [b"!re", b"=.id=" + entry_id, b"=name=" + name, b"=password=" + password, b"=profile=default"] + TAIL


def logged_in(sim):
    c = Client(sim.port)
    c.current_login()
    return c


class Listings(unittest.TestCase):
    def test_user_print_word_order_with_default_trial_first(self):
        with Simulator(["--user", "bob:pw", "--user", "alice"]) as sim, logged_in(sim) as c:
            self.assertEqual(c.call(b"/ip/hotspot/user/print"),
                             [TRIAL, user(b"*1", b"bob", b"pw"), user(b"*2", b"alice"), [b"!done"]])

    def test_cookie_print(self):
        with Simulator(["--cookie", "bob", "--cookie", "bob", "--no-default-trial"]) as sim, logged_in(sim) as c:
            listing = c.call(b"/ip/hotspot/cookie/print")
            self.assertEqual(len(listing), 3)
            for i, entry in enumerate(listing[:2], 1):
                self.assertEqual(entry[:3], [b"!re", b"=.id=*%d" % i, b"=user=bob"])
                self.assertRegex(entry[3], rb"^=mac-address=([0-9A-F]{2}:){5}[0-9A-F]{2}$")
                self.assertTrue(entry[4].startswith(b"=expires-in="))
            self.assertNotEqual(listing[0][3], listing[1][3])

    def test_empty_listings_by_generation(self):
        for version, closing in [("6.49", DONE), ("7.17", DONE), ("7.18", [[b"!empty"], [b"!done"]]),
                                 ("7.20.1", [[b"!empty"], [b"!done"]])]:
            with self.subTest(version=version), \
                    Simulator(["--version", version, "--no-default-trial"]) as sim, logged_in(sim) as c:
                self.assertEqual(c.call(b"/ip/hotspot/user/print"), closing)
                self.assertEqual(c.call(b"/ip/hotspot/cookie/print"), closing)
                c.call(b"/ip/hotspot/user/add", b"=name=x", b"=password=")
                self.assertEqual(c.call(b"/ip/hotspot/user/print"), [user(b"*1", b"x"), [b"!done"]])

    def test_ids_are_uppercase_hex_without_padding(self):
        with Simulator(["--many-users", "300"]) as sim, logged_in(sim) as c:
            listing = c.call(b"/ip/hotspot/user/print")
            ids = [e[1] for e in listing[:-1]]
            self.assertEqual(len(ids), 301)
            for n in (0, 1, 9, 10, 15, 16, 255, 256, 283, 300):
                self.assertEqual(ids[n], b"=.id=*%X" % n)
            self.assertEqual(listing[283][2], b"=name=guest-000283")
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=new"), [[b"!done", b"=ret=*12D"]])

    def test_large_listing_crosses_longer_length_prefixes(self):
        with Simulator(["--no-default-trial", "--seed", self._seed_file({"users": [
                {"name": "n" * 200, "password": "p" * 20000}]})]) as sim, logged_in(sim) as c:
            listing = c.call(b"/ip/hotspot/user/print")
            self.assertEqual(listing[0][2], b"=name=" + b"n" * 200)
            self.assertEqual(listing[0][3], b"=password=" + b"p" * 20000)

    def test_seed_files_keep_bytes(self):
        lines = "Иван\tпароль\r\nbob\n\nx\xffy\n".encode("cp1251", "ignore") + b"x\xffy\n"
        cases = [
            (lines, [b"\xc8\xe2\xe0\xed", b"bob", b"xy", b"x\xffy"]),
            (json.dumps({"encoding": "cp1251", "users": ["Иван", {"name": "Ёж", "password": "п"}],
                         "cookies": ["Иван"]}).encode(), [b"\xc8\xe2\xe0\xed", b"\xa8\xe6"]),
            (json.dumps(["caf\u00e9", "\u00ff"]).encode(), [b"caf\xe9", b"\xff"]),
        ]
        for content, names in cases:
            with self.subTest(content=content[:30]), \
                    Simulator(["--no-default-trial", "--seed", self._seed_file(content)]) as sim, \
                    logged_in(sim) as c:
                listing = c.call(b"/ip/hotspot/user/print")
                self.assertEqual([e[2] for e in listing[:-1]], [b"=name=" + n for n in names])
        with Simulator(["--seed", self._seed_file(cases[0][0])]) as sim, logged_in(sim) as c:
            self.assertEqual(c.call(b"/ip/hotspot/user/print")[1][3], b"=password=\xef\xe0\xf0\xee\xeb\xfc")

    def _seed_file(self, content):
        if not isinstance(content, bytes):
            content = json.dumps(content).encode()
        fd, path = tempfile.mkstemp(prefix="routersim-seed-")
        os.write(fd, content)
        os.close(fd)
        self.addCleanup(os.unlink, path)
        return path


class Shapes(unittest.TestCase):
    """The word orders real routers list entries in, beside the recorded 6.x one."""

    _seed_file = Listings._seed_file

    def test_entry_shapes(self):
        args = ["--no-default-trial", "--user-on", "hotspot1", "guest1:pw", "--user-on", "all", "guest2",
                "--user-commented", "room 12", "guest3", "--user-flagged", "guest4",
                "--cookie-domain", "guest1", "hotel.lan", "--session", "guest1", "--session", "guest2@hotspot2"]
        with Simulator(args) as sim, logged_in(sim) as c:
            users = c.call(b"/ip/hotspot/user/print")
            self.assertEqual([e[:4] for e in users[:-1]], [
                [b"!re", b"=.id=*1", b"=server=hotspot1", b"=name=guest1"],
                [b"!re", b"=.id=*2", b"=server=all", b"=name=guest2"],
                [b"!re", b"=.id=*3", b"=comment=room 12", b"=name=guest3"],
                [b"!re", b"=.id=*4", b"=disabled=no", b"=name=guest4"]])
            cookie = c.call(b"/ip/hotspot/cookie/print")[0]
            self.assertEqual(cookie[:4], [b"!re", b"=.id=*1", b"=user=guest1", b"=domain=hotel.lan"])
            active = c.call(b"/ip/hotspot/active/print")
            self.assertEqual([e[:4] for e in active[:-1]], [
                [b"!re", b"=.id=*1", b"=server=hotspot1", b"=user=guest1"],
                [b"!re", b"=.id=*2", b"=server=hotspot2", b"=user=guest2"]])
            self.assertTrue(active[0][4].startswith(b"=address="))

    def test_seed_file_shapes(self):
        seed = {"users": [{"name": "guest1", "server": "hotspot1"}], "cookies": [{"user": "guest1", "domain": "lan"}],
                "sessions": ["guest1", {"user": "guest2", "server": "hotspot2"}]}
        with Simulator(["--no-default-trial", "--seed", self._seed_file(seed)]) as sim, logged_in(sim) as c:
            self.assertEqual(c.call(b"/ip/hotspot/user/print")[0][:4], [b"!re", b"=.id=*1", b"=server=hotspot1",
                                                                       b"=name=guest1"])
            self.assertEqual(c.call(b"/ip/hotspot/cookie/print")[0][2:4], [b"=user=guest1", b"=domain=lan"])
            self.assertEqual([e[2:4] for e in c.call(b"/ip/hotspot/active/print")[:-1]],
                             [[b"=server=hotspot1", b"=user=guest1"], [b"=server=hotspot2", b"=user=guest2"]])

    def test_one_name_per_server(self):
        with Simulator(["--user-on", "hotspot1", "guest1", "--user-on", "hotspot2", "guest1"]) as sim, \
                logged_in(sim) as c:
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=guest1", b"=server=hotspot1")[0][0], b"!trap")
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=guest1"), [[b"!done", b"=ret=*3"]])
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=guest1", b"=server=all")[0][0], b"!trap")

    def test_shuffle_keeps_the_words_and_is_repeatable(self):
        args = ["--user", "bob:pw", "--user-on", "hotspot1", "alice", "--cookie", "bob", "--session", "bob"]
        listings = []
        for seed in ("7", "7", "8"):
            with Simulator(args + ["--shuffle", seed]) as sim, logged_in(sim) as c:
                listings.append([c.call(b"/ip/hotspot/%s/print" % menu) for menu in (b"user", b"cookie", b"active")])
        with Simulator(args) as sim, logged_in(sim) as c:
            plain = [c.call(b"/ip/hotspot/%s/print" % menu) for menu in (b"user", b"cookie", b"active")]
        self.assertEqual(listings[0], listings[1])
        self.assertNotEqual(listings[0], listings[2])
        for shuffled in listings:
            self.assertNotEqual(shuffled, plain)
            for menu, plain_menu in zip(shuffled, plain):
                self.assertEqual([e[0] for e in menu], [e[0] for e in plain_menu])
                self.assertEqual([sorted(e) for e in menu], [sorted(e) for e in plain_menu])


class Sessions(unittest.TestCase):
    def test_removing_a_user_leaves_its_sessions_and_cookies(self):
        with Simulator(["--user", "bob", "--cookie", "bob", "--session", "bob", "--session", "bob"]) as sim, \
                logged_in(sim) as c:
            self.assertEqual(c.call(b"/ip/hotspot/user/remove", b"=.id=*1"), DONE)
            self.assertEqual(len(c.call(b"/ip/hotspot/cookie/print")), 2)
            self.assertEqual(len(c.call(b"/ip/hotspot/active/print")), 3)
            self.assertEqual(c.call(b"/ip/hotspot/active/remove", b"=.id=*2"), DONE)
            self.assertEqual([e[1] for e in c.call(b"/ip/hotspot/active/print")[:-1]], [b"=.id=*1"])
            self.assertEqual(c.call(b"/ip/hotspot/active/remove", b"=.id=*2"),
                             [[b"!trap", b"=message=no such item (4)"], [b"!done"]])

    def test_many_sessions_and_refused_commands(self):
        with Simulator(["--many-sessions", "300", "--refuse", "/ip/hotspot/active/remove"]) as sim, \
                logged_in(sim) as c:
            active = c.call(b"/ip/hotspot/active/print")
            self.assertEqual(len(active), 301)
            self.assertEqual(active[299][3], b"=user=guest-000300")
            self.assertEqual(c.call(b"/ip/hotspot/active/remove", b"=.id=*1"),
                             [[b"!trap", b"=message=not enough permissions (9)"], [b"!done"]])
            self.assertEqual(len(c.call(b"/ip/hotspot/active/print")), 301)


class Changes(unittest.TestCase):
    def test_add_duplicate_and_remove(self):
        with Simulator(["--user", "bob"]) as sim, logged_in(sim) as c:
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=carol", b"=password=pw"),
                             [[b"!done", b"=ret=*2"]])
            for name in (b"carol", b"bob", b"default-trial"):
                self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=" + name, b"=password=x"),
                                 [[b"!trap", b"=message=failure: already have user with this name for this server"],
                                  [b"!done"]])
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=Carol"), [[b"!done", b"=ret=*3"]])
            self.assertEqual(c.call(b"/ip/hotspot/user/remove", b"=.id=*2"), DONE)
            self.assertEqual(c.call(b"/ip/hotspot/user/print"),
                             [TRIAL, user(b"*1", b"bob"), user(b"*3", b"Carol"), [b"!done"]])
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=carol"), [[b"!done", b"=ret=*4"]])

    def test_remove_unknown_ids(self):
        no_such = [[b"!trap", b"=message=no such item (4)"], [b"!done"]]
        with Simulator(["--user", "bob", "--cookie", "bob"]) as sim, logged_in(sim) as c:
            for menu in (b"/ip/hotspot/user/remove", b"/ip/hotspot/cookie/remove"):
                for words in ([b"=.id=*9"], [b"=.id=9"], [b"=.id="], [], [b"=.id=*1,*9"]):
                    self.assertEqual(c.call(menu, *words), no_such, (menu, words))
            self.assertEqual(len(c.call(b"/ip/hotspot/user/print")), 3)
            self.assertEqual(c.call(b"/ip/hotspot/cookie/remove", b"=.id=*1,*1"), DONE)
            self.assertEqual(c.call(b"/ip/hotspot/cookie/remove", b"=.id=*1"), no_such)
            self.assertEqual(c.call(b"/ip/hotspot/cookie/print"), DONE)

    def test_repeated_seed_names_are_separate_entries(self):
        with Simulator(["--user", "bob:a", "--user", "bob:b"]) as sim, logged_in(sim) as c:
            listing = c.call(b"/ip/hotspot/user/print")
            self.assertEqual([e[1:3] for e in listing[1:-1]], [[b"=.id=*1", b"=name=bob"], [b"=.id=*2", b"=name=bob"]])
            c.call(b"/ip/hotspot/user/remove", b"=.id=*1")
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=bob")[0][0], b"!trap")
            c.call(b"/ip/hotspot/user/remove", b"=.id=*2")
            self.assertEqual(c.call(b"/ip/hotspot/user/add", b"=name=bob"), [[b"!done", b"=ret=*3"]])

    def test_connections_share_one_state(self):
        with Simulator() as sim, logged_in(sim) as a, logged_in(sim) as b:
            a.call(b"/ip/hotspot/user/add", b"=name=x", b"=password=1")
            self.assertEqual(b.call(b"/ip/hotspot/user/print")[1], user(b"*1", b"x", b"1"))
            self.assertEqual(b.call(b"/ip/hotspot/user/add", b"=name=x")[0][0], b"!trap")
            b.call(b"/ip/hotspot/user/remove", b"=.id=*1")
            self.assertEqual(a.call(b"/ip/hotspot/user/print"), [TRIAL, [b"!done"]])


class Errors(unittest.TestCase):
    def test_unknown_commands(self):
        cases = [
            (b"/ip/hotspott/user/print", b"hotspott"),
            (b"/ip/hotspot/user/frobnicate", b"frobnicate"),
            (b"/ip/hotspot/cookie/add", b"add"),
            (b"/system/resource/print", b"system"),
            (b"/ip/hotspot/user", b"user"),
        ]
        with Simulator() as sim, logged_in(sim) as c:
            for command, part in cases:
                self.assertEqual(c.call(command),
                                 [[b"!trap", b"=message=no such command or directory (" + part + b")"],
                                  [b"!trap", b"=message=no such command prefix"], [b"!done"]], command)

    def test_quit_answers_fatal_and_closes(self):
        for login in (False, True):
            with self.subTest(login=login), Simulator() as sim:
                c = logged_in(sim) if login else Client(sim.port)
                c.send(b"/quit")
                self.assertEqual(c.read_sentence(), [b"!fatal", b"session terminated on request"])
                self.assertEqual(c.read_all(), b"")
                c.close()

    def test_empty_sentences_are_ignored_and_not_recorded(self):
        with Simulator() as sim, Client(sim.port) as c:
            c.raw(b"\x00\x00")
            self.assertEqual(c.call(b"/login", b"=name=admin", b"=password="), DONE)
            self.assertEqual(sim.received(), [[b"/login", b"=name=admin", b"=password="]])

    def test_tagged_requests_get_tagged_replies(self):
        with Simulator(["--user", "bob"]) as sim, logged_in(sim) as c:
            listing = c.call(b"/ip/hotspot/user/print", b".tag=7")
            self.assertEqual([s[-1] for s in listing], [b".tag=7"] * 3)
            self.assertEqual(c.call(b"/ip/hotspot/user/print", b"?name=bob"), [user(b"*1", b"bob"), [b"!done"]])


if __name__ == "__main__":
    unittest.main()
