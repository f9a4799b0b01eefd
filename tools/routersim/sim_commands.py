"""What the router answers to each sentence of one connection: login, hotspot menus, errors."""

import hashlib
import os

from sim_state import attribute, format_id, parse_id
from sim_wire import encode_sentence

# Commands that exist, by menu path; anything else is "no such command or directory".
_MENUS = {
    b"": {b"login", b"quit"},
    b"/ip/hotspot/user": {b"add", b"print", b"getall", b"remove"},
    b"/ip/hotspot/cookie": {b"print", b"getall", b"remove"},
    b"/ip/hotspot/active": {b"print", b"getall", b"remove"},
}
_DIRECTORIES = {b"ip", b"ip/hotspot", b"ip/hotspot/user", b"ip/hotspot/cookie", b"ip/hotspot/active"}

_BAD_LOGIN_CURRENT = b"=message=invalid user name or password (6)"
_BAD_LOGIN_CLASSIC = b"=message=cannot log in"
_NO_SUCH_ITEM = b"=message=no such item (4)"
_DUPLICATE = b"=message=failure: already have user with this name for this server"
_NO_RIGHTS = b"=message=not enough permissions (9)"


def trap(message_word):
    return [[b"!trap", message_word], [b"!done"]]


class LogEntry:
    """One line of the router's own log: `system,error,critical login failure for user admin from 10.0.0.5 via api`."""

    def __init__(self, topics, message):
        self.topics = topics
        self.message = message


def login_failure(name, address):
    return LogEntry("system,error,critical",
                    b"login failure for user " + name + b" from " + address.encode("ascii") + b" via api")


class Reply:
    """Sentences to send, after an already encoded run of '!re' sentences."""

    def __init__(self, sentences, listing=b"", close=False, login=False, log=()):
        self.sentences = sentences
        self.listing = listing
        self.close = close    # close the connection once sent
        self.login = login    # this reply completes a successful login
        self.log = list(log)  # what answering wrote into the router's log: LogEntry values

    def encode(self):
        return self.listing + b"".join([encode_sentence(s) for s in self.sentences])


class Router:
    """Settings every connection shares: generation, administrator, challenge, hotspot state."""

    def __init__(self, version, admin, admin_password, challenge, state, bare_login=None, refused=()):
        self.version = version
        self.admin = admin
        self.admin_password = admin_password
        self.challenge = challenge  # fixed 16 bytes, or None for a fresh one per login
        self.state = state
        self.bare_login = bare_login  # None: a challenge; "done": !done alone; "trap": a !trap
        self.refused = set(refused)  # commands answered with a trap for want of rights

    @property
    def classic_login(self):
        return self.version < (6, 45, 1)

    @property
    def current_login(self):
        return self.version >= (6, 43, 0)

    @property
    def says_empty(self):
        return self.version >= (7, 18, 0)


def split_request(words):
    """Command, =attributes=, ?queries and the .tag of one request."""
    attrs, queries, tag = {}, [], None
    for w in words[1:]:
        if w.startswith(b"="):
            key, _, value = w[1:].partition(b"=")
            attrs[key] = value
        elif w.startswith(b"?"):
            key, eq, value = w[1:].partition(b"=")
            queries.append((key, value if eq else None))
        elif w.startswith(b".tag="):
            tag = w[5:]
    return words[0], attrs, queries, tag


def missing_part(command):
    """The first path part of an unknown command that names nothing: /ip/hotspott/user -> hotspott."""
    parts = command.strip(b"/").split(b"/")
    for i, part in enumerate(parts):
        if b"/".join(parts[: i + 1]) not in _DIRECTORIES:
            return part
    return parts[-1]


class Connection:
    """One client's login state and its view of the router."""

    def __init__(self, router, address="127.0.0.1"):
        self.router = router
        self.address = address  # the client's, as the router's log names it
        self.logged_in = False
        self.challenge = None  # issued by a bare /login, used by the =response= step

    def handle(self, words):
        """The Reply to one non-empty sentence; the caller holds the state lock."""
        command, attrs, queries, tag = split_request(words)
        reply = self._dispatch(command, attrs, queries, tag)
        if tag is not None:
            reply.sentences = [s + [b".tag=" + tag] for s in reply.sentences]
        return reply

    def _dispatch(self, command, attrs, queries, tag):
        if command == b"/quit":
            return Reply([[b"!fatal", b"session terminated on request"]], close=True)
        if command == b"/login":
            return self._login(attrs)
        if not self.logged_in:
            return Reply(trap(b"=message=not logged in"))
        menu, _, verb = command.rpartition(b"/")
        if verb not in _MENUS.get(menu, ()):
            return Reply([[b"!trap", b"=message=no such command or directory (" + missing_part(command) + b")"],
                          [b"!trap", b"=message=no such command prefix"], [b"!done"]])
        if command in self.router.refused:
            return Reply(trap(_NO_RIGHTS))
        state = self.router.state
        table = {b"user": state.users, b"cookie": state.cookies, b"active": state.active}[menu.rpartition(b"/")[2]]
        if verb in (b"print", b"getall"):
            return self._print(table, queries, tag)
        if verb == b"add":
            new_id = state.add_user(attrs.get(b"name", b""), attrs.get(b"password", b""),
                                    attrs.get(b"profile", b"default"), attrs.get(b"server"))
            if new_id is None:
                return Reply(trap(_DUPLICATE))
            return Reply([[b"!done", b"=ret=" + format_id(new_id)]])
        return self._remove(table, attrs.get(b".id", attrs.get(b"numbers")))

    def _print(self, table, queries, tag):
        closing = [[b"!done"]]
        if queries:
            rows = [r for r in table.rows.values() if all(_matches(r, q) for q in queries)]
            sentences = [[b"!re"] + r for r in rows]
            if not rows and self.router.says_empty:
                sentences.append([b"!empty"])
            return Reply(sentences + closing)
        if not table.rows and self.router.says_empty:
            closing = [[b"!empty"], [b"!done"]]
        listing = table.listing() if tag is None else table.tagged_listing(tag)
        return Reply(closing, listing=listing)

    def _remove(self, table, id_list):
        ids = list(dict.fromkeys(parse_id(t) for t in (id_list or b"").split(b",")))
        if not ids or any(i is None or i not in table.rows for i in ids):
            return Reply(trap(_NO_SUCH_ITEM))
        for i in ids:
            if table is self.router.state.users:
                self.router.state.remove_user(i)
            else:
                table.remove(i)
        return Reply([[b"!done"]])

    def _login(self, attrs):
        """Per generation: before 6.43 the challenge only (the current login's words are passed
        over and a challenge handed out); 6.43 to 6.45.0 both; 6.45.1 and later the current login
        only, a bare /login still handing out a challenge whose response is refused. Each refusal
        is one entry in the router's log."""
        router = self.router
        name = attrs.get(b"name", b"")
        if b"password" in attrs and router.current_login:
            if name == router.admin and attrs[b"password"] == router.admin_password:
                self.logged_in = True
                return Reply([[b"!done"]], login=True)
            return self._refused(_BAD_LOGIN_CURRENT, name)
        if b"response" in attrs:
            challenge, self.challenge = self.challenge, None
            if not router.classic_login:
                return self._refused(_BAD_LOGIN_CURRENT, name)
            expected = b"00" + hashlib.md5(b"\x00" + router.admin_password + (challenge or b"")).hexdigest().encode()
            if challenge is None or attrs.get(b"name") != router.admin or attrs[b"response"] != expected:
                return self._refused(_BAD_LOGIN_CLASSIC, name)
            self.logged_in = True
            return Reply([[b"!done"]], login=True)
        if router.bare_login == "done":
            return Reply([[b"!done"]])
        if router.bare_login == "trap":
            return self._refused(_BAD_LOGIN_CURRENT, name)
        self.challenge = router.challenge if router.challenge is not None else os.urandom(16)
        return Reply([[b"!done", b"=ret=" + self.challenge.hex().encode()]])

    def _refused(self, message_word, name):
        return Reply(trap(message_word), log=[login_failure(name, self.address)])


def _matches(row, query):
    key, value = query
    found = attribute(row, key)
    return found is not None if value is None else found == value
