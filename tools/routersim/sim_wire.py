"""RouterOS API framing: each word is a length prefix and its bytes; an empty word ends a sentence."""

import socket

# Longest word the simulator accepts from a client; a longer one ends the connection.
MAX_WORD = 16 * 1024 * 1024


class Closed(Exception):
    """The peer closed the connection (or it broke) before a whole sentence arrived."""


class ProtocolError(Exception):
    """A length prefix the router would not accept (control byte 0xF8..0xFF, or a huge word)."""


def encode_length(n):
    if n < 0x80:
        return bytes((n,))
    if n < 0x4000:
        return bytes((0x80 | (n >> 8), n & 0xFF))
    if n < 0x200000:
        return bytes((0xC0 | (n >> 16), (n >> 8) & 0xFF, n & 0xFF))
    if n < 0x10000000:
        return bytes((0xE0 | (n >> 24), (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF))
    raise ValueError("word of %d bytes is too long to frame" % n)


def encode_word(word):
    return encode_length(len(word)) + word


def encode_sentence(words):
    """[b'!done', b'=ret=*1'] -> b'\\x05!done\\x07=ret=*1\\x00'"""
    return b"".join([encode_length(len(w)) + w for w in words]) + b"\x00"


class SentenceReader:
    """Buffered reader of whole sentences from a connected socket."""

    def __init__(self, sock):
        self._sock = sock
        self._buf = bytearray()
        self._pos = 0
        self.sentence_bytes = 0  # bytes taken since the last whole sentence

    def pending(self):
        """Bytes of an unfinished sentence: taken into it plus buffered and not yet taken."""
        return self.sentence_bytes + len(self._buf) - self._pos

    def _fill(self):
        try:
            data = self._sock.recv(65536)
        except (ConnectionError, socket.timeout, OSError) as exc:
            raise Closed(str(exc))
        if not data:
            raise Closed("end of stream")
        if self._pos:
            del self._buf[: self._pos]
            self._pos = 0
        self._buf += data

    def _take(self, n):
        while len(self._buf) - self._pos < n:
            self._fill()
        out = bytes(self._buf[self._pos : self._pos + n])
        self._pos += n
        self.sentence_bytes += n
        return out

    def _read_length(self):
        first = self._take(1)[0]
        if first < 0x80:
            return first
        if first < 0xC0:
            return ((first & 0x3F) << 8) | self._take(1)[0]
        if first < 0xE0:
            rest = self._take(2)
            return ((first & 0x1F) << 16) | (rest[0] << 8) | rest[1]
        if first < 0xF0:
            rest = self._take(3)
            return ((first & 0x0F) << 24) | (rest[0] << 16) | (rest[1] << 8) | rest[2]
        if first == 0xF0:
            return int.from_bytes(self._take(4), "big")
        raise ProtocolError("control byte 0x%02X where a length was expected" % first)

    def read_sentence(self):
        """The words of the next sentence (an empty list for an empty sentence)."""
        words = []
        while True:
            n = self._read_length()
            if n == 0:
                self.sentence_bytes = 0
                return words
            if n > MAX_WORD:
                raise ProtocolError("word of %d bytes" % n)
            words.append(self._take(n))
