"""A tiny RouterOS API client on the tests' own framing (framing.py), to check the simulator from outside."""

import hashlib
import socket

from framing import read_prefix, sentence


class Client:
    def __init__(self, port, timeout=10.0, host="127.0.0.1"):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.data = b""

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def raw(self, data):
        self.sock.sendall(data)

    def send(self, *words):
        self.sock.sendall(sentence(*words))

    def _need(self, n):
        while len(self.data) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise EOFError("closed after %d bytes" % len(self.data))
            self.data += chunk

    def _length(self):
        while True:
            found = read_prefix(self.data)
            if found:
                break
            self._need(len(self.data) + 1)
        n, size = found
        self.data = self.data[size:]
        return n

    def read_sentence(self):
        words = []
        while True:
            n = self._length()
            if n == 0:
                return words
            self._need(n)
            words.append(self.data[:n])
            self.data = self.data[n:]

    def reply(self):
        """Sentences up to and including !done (or !fatal)."""
        out = []
        while True:
            s = self.read_sentence()
            out.append(s)
            if s and s[0] in (b"!done", b"!fatal"):
                return out

    def call(self, *words):
        self.send(*words)
        return self.reply()

    def read_all(self):
        """Everything until the simulator closes the connection."""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                return self.data
            self.data += chunk

    def classic_login(self, name=b"admin", password=b""):
        first = self.call(b"/login")
        challenge = bytes.fromhex(first[0][1].split(b"=")[2].decode())
        digest = hashlib.md5(b"\x00" + password + challenge).hexdigest().encode()
        return first, self.call(b"/login", b"=name=" + name, b"=response=00" + digest)

    def current_login(self, name=b"admin", password=b""):
        return self.call(b"/login", b"=name=" + name, b"=password=" + password)
