"""The router's hotspot tables, shared by every connection under one lock."""

import random
import threading
from collections import Counter

from sim_wire import encode_sentence, encode_word

# Counters a fresh user shows, in the order routers list them after =profile=.
_USER_TAIL = [b"=uptime=0s", b"=bytes-in=0", b"=bytes-out=0", b"=packets-in=0",
              b"=packets-out=0", b"=dynamic=false", b"=disabled=false"]


def format_id(n):
    """3 -> b'*3', 283 -> b'*11B'"""
    return b"*%X" % n


def parse_id(text):
    """b'*11B' -> 283; None when the text is not an id."""
    if len(text) < 2 or text[:1] != b"*":
        return None
    try:
        return int(text[1:], 16)
    except ValueError:
        return None


def attribute(words, key):
    """The value of =key=value among words, or None."""
    prefix = b"=" + key + b"="
    for w in words:
        if w.startswith(prefix):
            return w[len(prefix):]
    return None


class Table:
    """One menu's entries by id, in id order, with the encoded listing cached until a change."""

    def __init__(self, shuffle=None):
        self.rows = {}      # id -> words after '!re', =.id= first unless shuffled
        self._encoded = {}  # id -> the entry's '!re' sentence on the wire
        self.next_id = 1
        self._listing = None
        self._shuffle = shuffle  # a random.Random: each entry's words in an order of their own

    def put(self, entry_id, words):
        row = [b"=.id=" + format_id(entry_id)] + words
        if self._shuffle is not None:
            self._shuffle.shuffle(row)
        self.rows[entry_id] = row
        self._encoded[entry_id] = encode_sentence([b"!re"] + row)
        self.next_id = max(self.next_id, entry_id + 1)
        self._listing = None
        return entry_id

    def append(self, words):
        return self.put(self.next_id, words)

    def remove(self, entry_id):
        del self.rows[entry_id]
        del self._encoded[entry_id]
        self._listing = None

    def listing(self):
        """Every entry's '!re' sentence, joined (the reply without its closing sentences)."""
        if self._listing is None:
            self._listing = b"".join(self._encoded.values())
        return self._listing

    def tagged_listing(self, tag):
        """The listing with `.tag=TAG` as the last word of every entry, made from the cached entries."""
        word = encode_word(b".tag=" + tag) + b"\x00"
        return b"".join([e[:-1] + word for e in self._encoded.values()])


def _mac(n):
    return b"02:00:00:%02X:%02X:%02X" % ((n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF)


class HotspotState:
    """Users, cookies and active sessions. Names are bytes, stored and compared as given; a name
    may exist once per server."""

    def __init__(self, default_trial=True, shuffle_seed=None):
        self.lock = threading.Lock()
        shuffle = None if shuffle_seed is None else random.Random(shuffle_seed)
        self.users = Table(shuffle)
        self.cookies = Table(shuffle)
        self.active = Table(shuffle)
        self.user_names = Counter()  # (server, name) -> entries; server None is the default, all
        if default_trial:
            self.users.put(0, [b"=name=default-trial"] + _USER_TAIL)
            self.user_names[(None, b"default-trial")] += 1

    @staticmethod
    def user_words(name, password, profile, server=None, lead=()):
        """`lead` stands right after =.id= (older releases: =disabled=no, =comment=...); a bound
        user's =server= comes before its =name=, as the router's own table lists them."""
        words = list(lead) + ([] if server is None else [b"=server=" + server])
        return words + [b"=name=" + name, b"=password=" + password, b"=profile=" + profile] + _USER_TAIL

    def seed_user(self, name, password=b"", profile=b"default", server=None, lead=()):
        """A user made at start-up; a repeated name makes a second entry (as for another server)."""
        self.user_names[(_server_key(server), name)] += 1
        return self.users.append(self.user_words(name, password, profile, server, lead))

    def seed_cookie(self, user, mac=None, expires=b"2d23h59m", domain=None):
        n = self.cookies.next_id
        if mac is None:
            mac = _mac(n)
        words = [b"=user=" + user] + ([] if domain is None else [b"=domain=" + domain])
        return self.cookies.append(words + [b"=mac-address=" + mac, b"=expires-in=" + expires])

    def seed_session(self, user, server=b"hotspot1"):
        """A logged-in device, as 6.x lists it: =.id= =server= =user= =address= =mac-address= ..."""
        n = self.active.next_id
        return self.active.append([b"=server=" + server, b"=user=" + user,
                                   b"=address=10.5.%d.%d" % ((n >> 8) & 0xFF, n & 0xFF),
                                   b"=mac-address=" + _mac(0x100000 + n), b"=login-by=http-chap",
                                   b"=uptime=5m12s", b"=idle-time=0s", b"=bytes-in=12345", b"=bytes-out=67890"])

    def add_user(self, name, password, profile=b"default", server=None):
        """The new id, or None when a user of that name exists for that server."""
        if self.user_names[(_server_key(server), name)]:
            return None
        return self.seed_user(name, password, profile, server)

    def remove_user(self, entry_id):
        """The user's entry only: its cookies and its devices' sessions stay, as on a router."""
        row = self.users.rows[entry_id]
        key = (_server_key(attribute(row, b"server")), attribute(row, b"name"))
        self.users.remove(entry_id)
        self.user_names[key] -= 1
        if not self.user_names[key]:
            del self.user_names[key]


def _server_key(server):
    return None if server in (None, b"all") else server
