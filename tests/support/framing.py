"""The tests' own framing of the router's words, apart from the product's and the simulator's.

    sentence(b"!re", b"=name=bob") -> 03 21 72 65 09 3d 6e 61 6d 65 3d 62 6f 62 00
"""


def prefix(n):
    """Every form: 1 byte below 0x80, 2 below 0x4000, 3 below 0x200000, 4 below 0x10000000, then 0xF0 and four."""
    if n < 0x80:
        return bytes([n])
    if n < 0x4000:
        return (n | 0x8000).to_bytes(2, "big")
    if n < 0x200000:
        return (n | 0xC00000).to_bytes(3, "big")
    if n < 0x10000000:
        return (n | 0xE0000000).to_bytes(4, "big")
    return b"\xF0" + n.to_bytes(4, "big")


def word(w):
    """A word with its prefix; text goes as Latin-1, one byte a character."""
    w = w if isinstance(w, bytes) else w.encode("latin-1")
    return prefix(len(w)) + w


def sentence(*words):
    return b"".join(word(w) for w in words) + b"\x00"


def read_prefix(data, at=0):
    """(length, prefix size) of the prefix at data[at], or None when data is cut short there."""
    if at >= len(data):
        return None
    first = data[at]
    more = 4 if first >= 0xF0 else 3 if first >= 0xE0 else 2 if first >= 0xC0 else 1 if first >= 0x80 else 0
    if at + 1 + more > len(data):
        return None
    mask = {0: 0xFF, 1: 0x7F, 2: 0x3F, 3: 0x1F, 4: 0x00}[more]
    return int.from_bytes(bytes([first & mask]) + data[at + 1:at + 1 + more], "big"), 1 + more
