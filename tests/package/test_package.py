#!/usr/bin/env python3
"""The add-in package: its manifest names every library, and each library exports the five functions."""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

NAMESPACE = "http://v8.1c.ru/8.2/addin/bundle"
PACKAGE = os.environ.get("MK_PACKAGE", "")
EXPORTS = {"GetClassObject", "DestroyObject", "GetClassNames", "SetPlatformCapabilities"}


def exported_names(path, system, arch):
    """Names a library exports: the PE export table, or the ELF dynamic symbols."""
    if system == "Windows":
        tool = "i686-w64-mingw32-objdump" if arch == "i386" else "x86_64-w64-mingw32-objdump"
        text = subprocess.run([tool, "-p", path], check=True, capture_output=True, text=True).stdout
        table = text.split("[Ordinal/Name Pointer] Table", 1)[1]
        names = set()
        for line in table.splitlines()[1:]:
            line = line.strip()
            if not line.startswith("["):
                break
            names.add(line.split("]", 1)[1].strip())
        return names
    text = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in text.splitlines() if " T " in line}


class PackageTest(unittest.TestCase):
    def test_manifest_lists_every_library_and_each_exports_the_five_functions(self):
        self.assertTrue(os.path.isfile(PACKAGE), "package not built: %r" % PACKAGE)
        with tempfile.TemporaryDirectory() as folder:
            with zipfile.ZipFile(PACKAGE) as archive:
                archive.extractall(folder)
            root = ET.parse(os.path.join(folder, "MANIFEST.XML")).getroot()
            self.assertEqual("{%s}bundle" % NAMESPACE, root.tag)
            components = root.findall("{%s}component" % NAMESPACE)
            seen = {(c.get("os"), c.get("arch")) for c in components}
            self.assertEqual({("Windows", "i386"), ("Windows", "x86_64"), ("Linux", "x86_64")}, seen)
            for component in components:
                self.assertEqual("native", component.get("type"))
                path = os.path.join(folder, component.get("path"))
                self.assertTrue(os.path.isfile(path), component.get("path"))
                names = exported_names(path, component.get("os"), component.get("arch"))
                get = "?Get@@YAKXZ" if component.get("os") == "Windows" else "_Z3Getv"
                self.assertEqual(EXPORTS | {get}, names, component.get("path"))


if __name__ == "__main__":
    unittest.main()
