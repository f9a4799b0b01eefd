#!/usr/bin/env python3
"""Checks that Linux libraries and programs load on glibc 2.17 and later, from their ELF
dynamic sections alone (what the loader itself reads):

    check_glibc_versions.py FILE...

Fails, naming each symbol, on a needed glibc version newer than GLIBC_2.17, on any version of
the C++ runtime or libgcc (GLIBCXX_, CXXABI_, GCC_: they must be linked in), and on a needed
library other than libc, libm, libpthread, libdl and the loader of the file's architecture
(i386, x86_64, aarch64).

As a module: problems(path) -> list of texts.
"""

import struct
import sys

FLOOR = (2, 17)
ALLOWED_LIBRARIES = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2"}
# ELF machine: (architecture, its loader). aarch64's first glibc is 2.17 itself.
MACHINES = {3: ("i386", "ld-linux.so.2"), 62: ("x86_64", "ld-linux-x86-64.so.2"), 183: ("aarch64", "ld-linux-aarch64.so.1")}
RUNTIME_PREFIXES = ("GLIBCXX_", "CXXABI_", "GCC_")

SHT_DYNSYM, SHT_DYNAMIC = 11, 6
SHT_GNU_VERNEED, SHT_GNU_VERSYM = 0x6FFFFFFE, 0x6FFFFFFF
DT_NEEDED = 1


class Elf:
    def __init__(self, data):
        if data[:4] != b"\x7fELF" or data[5] != 1:
            raise ValueError("not a little-endian ELF file")
        self.data, self.wide = data, data[4] == 2
        self.machine, = struct.unpack_from("<H", data, 0x12)
        if self.wide:
            shoff, = struct.unpack_from("<Q", data, 0x28)
            shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
        else:
            shoff, = struct.unpack_from("<I", data, 0x20)
            shentsize, shnum = struct.unpack_from("<HH", data, 0x2E)
        layout = "<IIQQQQIIQQ" if self.wide else "<IIIIIIIIII"
        # (type, offset, size, link) of each section
        self.sections = []
        for i in range(shnum):
            f = struct.unpack_from(layout, data, shoff + i * shentsize)
            self.sections.append((f[1], f[4], f[5], f[6]))

    def of_type(self, kind):
        return next((s for s in self.sections if s[0] == kind), None)

    def text(self, section_index, offset):
        start = self.sections[section_index][1] + offset
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def needed_libraries(self):
        dynamic = self.of_type(SHT_DYNAMIC)
        if not dynamic:
            return []
        entry = "<qQ" if self.wide else "<iI"
        step = struct.calcsize(entry)
        names = []
        for at in range(dynamic[1], dynamic[1] + dynamic[2], step):
            tag, value = struct.unpack_from(entry, self.data, at)
            if tag == 0:
                break
            if tag == DT_NEEDED:
                names.append(self.text(dynamic[3], value))
        return names

    def version_needs(self):
        """{version index: (library, version name)} from .gnu.version_r."""
        verneed = self.of_type(SHT_GNU_VERNEED)
        needs = {}
        if not verneed:
            return needs
        at = verneed[1]
        while True:
            _, count, file_name, aux, following = struct.unpack_from("<HHIII", self.data, at)
            library = self.text(verneed[3], file_name)
            entry = at + aux
            for _ in range(count):
                _, _, index, name, next_aux = struct.unpack_from("<IHHII", self.data, entry)
                needs[index] = (library, self.text(verneed[3], name))
                entry += next_aux
            if not following:
                return needs
            at += following

    def symbols_by_version(self):
        """{version index: [symbol names]} for the dynamic symbols."""
        dynsym, versym = self.of_type(SHT_DYNSYM), self.of_type(SHT_GNU_VERSYM)
        found = {}
        if not dynsym or not versym:
            return found
        size = 24 if self.wide else 16
        for i in range(dynsym[2] // size):
            name, = struct.unpack_from("<I", self.data, dynsym[1] + i * size)
            index, = struct.unpack_from("<H", self.data, versym[1] + 2 * i)
            found.setdefault(index & 0x7FFF, []).append(self.text(dynsym[3], name))
        return found


def glibc_version(name):
    """(2, 34) for GLIBC_2.34; None for anything else (GLIBC_PRIVATE included)."""
    if not name.startswith("GLIBC_"):
        return None
    try:
        return tuple(int(part) for part in name[len("GLIBC_"):].split("."))
    except ValueError:
        return None


def problems(path):
    with open(path, "rb") as f:
        elf = Elf(f.read())
    if elf.machine not in MACHINES:
        return ["an ELF file for machine %d, whose glibc versions are not known here" % elf.machine]
    _, loader = MACHINES[elf.machine]
    allowed = ALLOWED_LIBRARIES | {loader}
    found = ["needs %s" % library for library in elf.needed_libraries() if library not in allowed]
    symbols = elf.symbols_by_version()
    for index, (library, version) in sorted(elf.version_needs().items()):
        number = glibc_version(version)
        if version.startswith(RUNTIME_PREFIXES) or version == "GLIBC_PRIVATE" or (number and number > FLOOR):
            found.append("needs %s from %s: %s" % (version, library, " ".join(sorted(symbols.get(index, [])))))
    return found


def main(paths):
    failed = False
    for path in paths:
        found = problems(path)
        print("%s: %s" % (path, "at or below GLIBC_%d.%d" % FLOOR if not found else "TOO NEW"))
        for line in found:
            print("  " + line)
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
