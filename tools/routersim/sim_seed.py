"""Users, cookies and sessions from a file, so that names with any bytes can be given.

One user name a line (raw bytes; "NAME<TAB>PASSWORD" gives a password), or JSON:
    {"encoding": "cp1251", "users": ["Иван", {"name": "bob", "password": "pw", "server": "hotspot1"}],
     "cookies": ["Иван", {"user": "bob", "mac-address": "02:00:00:00:00:09", "domain": "hotel.lan"}],
     "sessions": ["Иван", {"user": "bob", "server": "hotspot2"}]}
A JSON list is a list of users. JSON texts become bytes in "encoding" (default latin-1,
where each character below U+0100 is the byte of that value).
"""

import json


def _entries(items, key):
    for item in items:
        yield {key: item} if isinstance(item, str) else item


def load_seed(path, state):
    with open(path, "rb") as f:
        data = f.read()
    if data.lstrip()[:1] in (b"{", b"["):
        _load_json(json.loads(data.decode("utf-8")), state)
        return
    for line in data.split(b"\n"):
        line = line.rstrip(b"\r")
        if line:
            name, _, password = line.partition(b"\t")
            state.seed_user(name, password)


def _load_json(doc, state):
    if isinstance(doc, list):
        doc = {"users": doc}
    encoding = doc.get("encoding", "latin-1")

    def raw(text):
        return text.encode(encoding)

    for user in _entries(doc.get("users", []), "name"):
        server = user.get("server")
        state.seed_user(raw(user["name"]), raw(user.get("password", "")), raw(user.get("profile", "default")),
                        None if server is None else raw(server))
    for cookie in _entries(doc.get("cookies", []), "user"):
        mac = cookie.get("mac-address")
        domain = cookie.get("domain")
        state.seed_cookie(raw(cookie["user"]), None if mac is None else raw(mac),
                          raw(cookie.get("expires-in", "2d23h59m")), None if domain is None else raw(domain))
    for session in _entries(doc.get("sessions", []), "user"):
        state.seed_session(raw(session["user"]), raw(session.get("server", "hotspot1")))
