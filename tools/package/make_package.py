#!/usr/bin/env python3
"""Builds the add-in package: one ZIP with the three libraries and MANIFEST.XML.

    make_package.py OUT.zip WIN_X86_DLL WIN_X64_DLL LINUX_X64_SO
"""
import os
import sys
import zipfile

NAMESPACE = "http://v8.1c.ru/8.2/addin/bundle"
# (os, arch) of each library, in the order of the command line.
TARGETS = [("Windows", "i386"), ("Windows", "x86_64"), ("Linux", "x86_64")]


def manifest(names):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<bundle xmlns="%s">' % NAMESPACE]
    for (system, arch), name in zip(TARGETS, names):
        lines.append('  <component os="%s" path="%s" type="native" arch="%s"/>' % (system, name, arch))
    lines.append("</bundle>")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    out, libraries = argv[1], argv[2:]
    for path in libraries:
        if not os.path.isfile(path):
            sys.stderr.write("missing library: %s\n" % path)
            return 1
    names = [os.path.basename(p) for p in libraries]
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("MANIFEST.XML", manifest(names))
        for path, name in zip(libraries, names):
            archive.write(path, name)
    os.replace(tmp, out)
    print("package: %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
