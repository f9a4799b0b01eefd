#!/usr/bin/env python3
"""Builds what is shipped: the add-in package, the Windows runner's zip and their checksums.

    make_package.py VERSION OUT_DIR WIN_X86_DLL WIN_X64_DLL LINUX_X86_SO LINUX_X64_SO LINUX_ARM64_SO WIN_X86_RUNNER

makes, in OUT_DIR:
  MK-VERSION.zip             the five libraries, MANIFEST.XML and INFO.XML
  mk-run-win-x86-VERSION.zip the Windows host runner (mk-run-win-x86.exe)
  SHA256SUMS                 the SHA-256 of both zips and of every file in them, as sha256sum -c reads it
Inside the package each library's name carries the version (MK-windows-x86.dll goes in as
MK-windows-x86-VERSION.dll), so that a configuration whose template is updated never runs a
library cached under the same name from an older package. Every member is stored readable by
everyone (the 1C server's account unpacks it as another user than the one who built it).
"""
import hashlib
import os
import sys
import time
import zipfile

NAMESPACE = "http://v8.1c.ru/8.2/addin/bundle"
# The standard subsystems' catalogue takes what follows the first dot as the identifier it creates
# objects by (New("AddIn.<its name>.MK")): the extension's own name.
PROGID = "AddIn.MK"
# The catalogue's title column, which 1C administrators read in Russian.
TITLE = "Пользователи хотспота MikroTik"
BUNDLE_NAME = "MK"
# (os, arch) of each library, in the order of the command line.
TARGETS = [("Windows", "i386"), ("Windows", "x86_64"), ("Linux", "i386"), ("Linux", "x86_64"), ("Linux", "ARM64")]
RUNNER_NAME = "mk-run-win-x86.exe"
# Unix file type and permissions of a member, in the high 16 bits of its external attributes.
TEXT_MODE = 0o100644
PROGRAM_MODE = 0o100755


def package_name(version):
    return "MK-%s.zip" % version


def runner_package_name(version):
    return "mk-run-win-x86-%s.zip" % version


def library_name(path, version):
    """MK-windows-x86.dll -> MK-windows-x86-1.3.0.dll"""
    stem, extension = os.path.splitext(os.path.basename(path))
    return "%s-%s%s" % (stem, version, extension)


def manifest(names):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<bundle xmlns="%s" name="%s">' % (NAMESPACE, BUNDLE_NAME)]
    for (system, arch), name in zip(TARGETS, names):
        lines.append('  <component os="%s" path="%s" type="native" arch="%s"/>' % (system, name, arch))
    lines.append("</bundle>")
    return "\n".join(lines) + "\n"


def info(version):
    """What an add-in catalogue reads: the ProgID, title and version."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<drivers>\n'
            '  <component progid="%s" name="%s" version="%s"/>\n</drivers>\n' % (PROGID, TITLE, version))


def write_zip(out, members):
    """Writes OUT from (name, bytes, mode) members, whole or not at all."""
    tmp = out + ".tmp"
    stamp = time.localtime()[:6]
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in members:
            entry = zipfile.ZipInfo(name, stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that unzip applies the mode
            entry.external_attr = mode << 16
            archive.writestr(entry, data)
    os.replace(tmp, out)


def sums(files):
    """SHA256SUMS lines (hex digest, two blanks, file name) of (name, bytes) pairs."""
    return "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data in files)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if len(argv) != 4 + len(TARGETS):
        sys.stderr.write(__doc__)
        return 2
    version, folder, libraries, runner = argv[1], argv[2], argv[3:-1], argv[-1]
    for path in libraries + [runner]:
        if not os.path.isfile(path):
            sys.stderr.write("missing file: %s\n" % path)
            return 1
    names = [library_name(p, version) for p in libraries]
    members = [("MANIFEST.XML", manifest(names).encode(), TEXT_MODE), ("INFO.XML", info(version).encode(), TEXT_MODE)]
    members += [(name, read(path), PROGRAM_MODE) for path, name in zip(libraries, names)]
    runner_members = [(RUNNER_NAME, read(runner), PROGRAM_MODE)]
    shipped = []
    for name, contents in ((package_name(version), members), (runner_package_name(version), runner_members)):
        out = os.path.join(folder, name)
        write_zip(out, contents)
        shipped.append((name, read(out)))
        shipped += [(member, data) for member, data, _ in contents if not member.endswith(".XML")]
        print("package: %s" % out)
    checksums = os.path.join(folder, "SHA256SUMS")
    with open(checksums + ".tmp", "w", encoding="ascii", newline="\n") as f:
        f.write(sums(shipped))
    os.replace(checksums + ".tmp", checksums)
    print("checksums: %s" % checksums)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
