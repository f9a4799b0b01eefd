#!/usr/bin/env python3
"""Builds the add-in package: one ZIP with the five libraries, MANIFEST.XML and INFO.XML.

    make_package.py VERSION OUT_DIR WIN_X86_DLL WIN_X64_DLL LINUX_X86_SO LINUX_X64_SO LINUX_ARM64_SO

makes OUT_DIR/MK-VERSION.zip. Inside, each library's name carries the version
(MK-windows-x86.dll goes in as MK-windows-x86-VERSION.dll), so that a configuration whose
template is updated never runs a library cached under the same name from an older package.
"""
import os
import sys
import zipfile

NAMESPACE = "http://v8.1c.ru/8.2/addin/bundle"
# The standard subsystems' catalogue takes what follows the first dot as the identifier it creates
# objects by (New("AddIn.<its name>.MK")): the extension's own name.
PROGID = "AddIn.MK"
# What an administrator sees in an add-in list.
TITLE = "MikroTik hotspot users"
BUNDLE_NAME = "MK"
# (os, arch) of each library, in the order of the command line.
TARGETS = [("Windows", "i386"), ("Windows", "x86_64"), ("Linux", "i386"), ("Linux", "x86_64"), ("Linux", "ARM64")]


def package_name(version):
    return "MK-%s.zip" % version


def library_name(path, version):
    """MK-windows-x86.dll -> MK-windows-x86-1.2.0.dll"""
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


def main(argv):
    if len(argv) != 3 + len(TARGETS):
        sys.stderr.write(__doc__)
        return 2
    version, folder, libraries = argv[1], argv[2], argv[3:]
    for path in libraries:
        if not os.path.isfile(path):
            sys.stderr.write("missing library: %s\n" % path)
            return 1
    names = [library_name(p, version) for p in libraries]
    out = os.path.join(folder, package_name(version))
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("MANIFEST.XML", manifest(names))
        archive.writestr("INFO.XML", info(version))
        for path, name in zip(libraries, names):
            archive.write(path, name)
    os.replace(tmp, out)
    print("package: %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
