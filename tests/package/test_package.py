#!/usr/bin/env python3
"""The add-in package as a 1C administrator gets it: named MK-<version>.zip; its manifest names
every library under a versioned file name, each built for the system and architecture its entry
names, and each exports the five functions; INFO.XML gives the ProgID whose identifier is the
extension's name, a Russian title and the version, as the standard subsystems' catalogue reads
them; every member is readable by everyone once unpacked; both DLLs carry the version resource;
every library is stripped, its debug file kept in the build beside it; the Linux ones (ARM64 among
them) load on glibc 2.17; beside the package, the Windows runner's own zip and SHA256SUMS, which
sha256sum -c accepts for both zips and every program in them; and mk-run and CHANGELOG.md tell
the same version."""
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "glibc"))

import check_glibc_versions  # noqa: E402

NAMESPACE = "http://v8.1c.ru/8.2/addin/bundle"
PACKAGE = os.environ.get("MK_PACKAGE", "")
VERSION = os.environ.get("MK_VERSION", "")
EXPORTS = {"GetClassObject", "DestroyObject", "GetClassNames", "SetPlatformCapabilities"}
SUFFIXES = {("Windows", "i386"): "windows-x86.dll", ("Windows", "x86_64"): "windows-x64.dll",
            ("Linux", "i386"): "linux-x86.so", ("Linux", "x86_64"): "linux-x64.so",
            ("Linux", "ARM64"): "linux-arm64.so"}
# The machine field each member's file must carry: the PE header's, or the ELF header's (class 2: 64-bit).
MACHINES = {("Windows", "i386"): ("PE", 0x14C, None), ("Windows", "x86_64"): ("PE", 0x8664, None),
            ("Linux", "i386"): ("ELF", 3, 1), ("Linux", "x86_64"): ("ELF", 62, 2), ("Linux", "ARM64"): ("ELF", 183, 2)}
# The extension's name (RegisterExtensionAs): what the catalogue must find after the ProgID's first dot.
EXTENSION = "MK"
# The catalogue's title, in the language its administrators read.
TITLE = "Пользователи хотспота MikroTik"
RUNNER = "mk-run-win-x86.exe"


def runner_package():
    return os.path.join(os.path.dirname(PACKAGE), "mk-run-win-x86-%s.zip" % VERSION)


def objdump(system, arch):
    if system == "Windows":
        return "i686-w64-mingw32-objdump" if arch == "i386" else "x86_64-w64-mingw32-objdump"
    return "aarch64-linux-gnu-objdump" if arch == "ARM64" else "objdump"


def binary_tool(name, arch):
    return "aarch64-linux-gnu-" + name if arch == "ARM64" else name


def machine_of(path):
    """("PE", machine, None) or ("ELF", e_machine, ELF class) from the file's header."""
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] == b"MZ":
        at, = struct.unpack_from("<I", data, 0x3C)
        if data[at:at + 4] == b"PE\0\0":
            return "PE", struct.unpack_from("<H", data, at + 4)[0], None
    if data[:4] == b"\x7fELF":
        return "ELF", struct.unpack_from("<H", data, 0x12)[0], data[4]
    return None


def exported_names(path, system, arch):
    """Names a library exports: the PE export table, or the ELF dynamic symbols."""
    if system == "Windows":
        text = subprocess.run([objdump(system, arch), "-p", path], check=True, capture_output=True, text=True).stdout
        table = text.split("[Ordinal/Name Pointer] Table", 1)[1]
        names = set()
        for line in table.splitlines()[1:]:
            line = line.strip()
            if not line.startswith("["):
                break
            names.add(line.split("]", 1)[1].strip())
        return names
    text = subprocess.run([binary_tool("nm", arch), "-D", "--defined-only", path], check=True, capture_output=True,
                          text=True).stdout
    return {line.split()[-1] for line in text.splitlines() if " T " in line}


def section_names(path, system, arch):
    text = subprocess.run([objdump(system, arch), "-h", path], check=True, capture_output=True, text=True).stdout
    return {m.group(1) for m in re.finditer(r"^\s*\d+\s+(\S+)", text, re.M)}


def debug_link(path, system, arch):
    """(file name, CRC-32) from the library's .gnu_debuglink, or None."""
    tool = os.environ.get("MK_OBJCOPY", "objcopy")
    if arch == "ARM64":
        tool = "aarch64-linux-gnu-objcopy"
    elif system == "Windows":
        tool = "x86_64-w64-mingw32-objcopy"  # reads both PE flavours
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "link")
        done = subprocess.run([tool, "--dump-section", ".gnu_debuglink=" + out, path, os.path.join(folder, "copy")],
                              capture_output=True)
        if done.returncode or not os.path.exists(out):
            return None
        with open(out, "rb") as f:
            data = f.read()
    name = data[:data.index(b"\0")].decode()
    crc, = struct.unpack_from("<I", data, len(data) - 4)
    return name, crc


def version_strings(data):
    """The StringFileInfo values of a PE version resource, and the fixed file and product versions."""
    values = {}
    for key in ("FileDescription", "FileVersion", "InternalName", "OriginalFilename", "ProductName", "ProductVersion"):
        at = data.find((key + "\0").encode("utf-16-le"))
        if at < 0:
            continue
        at += 2 * (len(key) + 1)
        while data[at:at + 2] == b"\0\0":
            at += 2
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        values[key] = data[at:end].decode("utf-16-le")
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed >= 0:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)
        join = lambda ms, ls: "%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16)  # noqa: E731
        values["fixed"] = (join(file_ms, file_ls), join(product_ms, product_ls))
    return values


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(PACKAGE), "package not built: %r (scripts/build-all.sh)" % PACKAGE)
        self.assertTrue(VERSION, "MK_VERSION is not set (run through ctest)")
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        with zipfile.ZipFile(PACKAGE) as archive:
            archive.extractall(self.folder.name)
        root = ET.parse(os.path.join(self.folder.name, "MANIFEST.XML")).getroot()
        self.assertEqual("{%s}bundle" % NAMESPACE, root.tag)
        self.components = root.findall("{%s}component" % NAMESPACE)

    def member(self, component):
        return os.path.join(self.folder.name, component.get("path"))

    def test_package_and_library_names_carry_the_version(self):
        self.assertEqual("MK-%s.zip" % VERSION, os.path.basename(PACKAGE))
        seen = {(c.get("os"), c.get("arch")): c.get("path") for c in self.components}
        self.assertEqual({key: "MK-%s-%s" % (suffix.split(".")[0], VERSION) + "." + suffix.split(".")[1]
                          for key, suffix in SUFFIXES.items()}, seen)
        self.assertEqual(len(seen), len(self.components))

    def test_each_library_is_built_for_the_system_and_architecture_its_entry_names(self):
        for component in self.components:
            with self.subTest(path=component.get("path")):
                self.assertEqual(MACHINES[(component.get("os"), component.get("arch"))],
                                 machine_of(self.member(component)))

    def test_each_library_exports_the_five_functions(self):
        for component in self.components:
            with self.subTest(path=component.get("path")):
                self.assertEqual("native", component.get("type"))
                names = exported_names(self.member(component), component.get("os"), component.get("arch"))
                get = "?Get@@YAKXZ" if component.get("os") == "Windows" else "_Z3Getv"
                self.assertEqual(EXPORTS | {get}, names)

    def test_info_xml_gives_the_catalogue_the_identifier_a_title_and_the_version(self):
        root = ET.parse(os.path.join(self.folder.name, "INFO.XML")).getroot()
        self.assertEqual("drivers", root.tag)
        self.assertEqual([{"progid": "AddIn.MK", "name": TITLE, "version": VERSION}],
                         [dict(c.attrib) for c in root])
        # The catalogue creates objects as New("AddIn.<its name>." + what follows the first dot).
        self.assertEqual(EXTENSION, root[0].get("progid").split(".", 1)[1])

    def test_every_member_of_both_zips_unpacks_as_a_file_readable_by_everyone(self):
        # unzip gives each file the mode stored with it: a 0600 INFO.XML unpacked by an administrator
        # cannot be read by the account the 1C server runs as.
        for path in (PACKAGE, runner_package()):
            with zipfile.ZipFile(path) as archive:
                for entry in archive.infolist():
                    with self.subTest(zip=os.path.basename(path), member=entry.filename):
                        mode = entry.external_attr >> 16
                        self.assertEqual(3, entry.create_system, "the mode is read only from a Unix entry")
                        self.assertTrue(stat.S_ISREG(mode), oct(mode))
                        self.assertEqual(0o444, mode & 0o444, oct(mode))

    def test_the_windows_runner_has_a_zip_of_its_own_beside_the_package(self):
        built = os.environ.get("MK_RUN_WIN_X86", "")
        self.assertTrue(os.path.isfile(built), "the Windows runner is not built: %r" % built)
        with zipfile.ZipFile(runner_package()) as archive:
            self.assertEqual([RUNNER], archive.namelist())
            shipped = archive.read(RUNNER)
        with open(built, "rb") as f:
            self.assertTrue(shipped == f.read(), "the zip's runner is not the one built (and tested) with the package")
        self.assertEqual(MACHINES[("Windows", "i386")], machine_of(built))

    def test_sha256sum_accepts_sha256sums_for_both_zips_and_every_program_in_them(self):
        # As an administrator checks them: the download beside SHA256SUMS, then the unpacked files.
        sums = os.path.join(os.path.dirname(PACKAGE), "SHA256SUMS")
        self.assertTrue(os.path.isfile(sums), sums)
        with tempfile.TemporaryDirectory() as folder:
            for path in (sums, PACKAGE, runner_package()):
                shutil.copy(path, folder)
            expected = [os.path.basename(PACKAGE), os.path.basename(runner_package())]
            for path in (PACKAGE, runner_package()):
                with zipfile.ZipFile(path) as archive:
                    members = [name for name in archive.namelist() if not name.endswith(".XML")]
                    archive.extractall(folder, members)
                    expected += members
            done = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=folder, capture_output=True,
                                  text=True)
            self.assertEqual(0, done.returncode, done.stdout + done.stderr)
            self.assertEqual(sorted("%s: OK" % name for name in expected), sorted(done.stdout.splitlines()))

    def test_manifest_bundle_has_a_name(self):
        root = ET.parse(os.path.join(self.folder.name, "MANIFEST.XML")).getroot()
        self.assertEqual("MK", root.get("name"))

    def test_both_dlls_carry_the_version_resource(self):
        for component in self.components:
            if component.get("os") != "Windows":
                continue
            with self.subTest(path=component.get("path")):
                with open(self.member(component), "rb") as f:
                    values = version_strings(f.read())
                self.assertEqual((VERSION, VERSION), values.get("fixed"))
                self.assertEqual((VERSION, VERSION, "MK", component.get("path")),
                                 (values.get("FileVersion"), values.get("ProductVersion"), values.get("ProductName"),
                                  values.get("OriginalFilename")))
                self.assertIn("1C:Enterprise", values.get("FileDescription", ""))

    def test_libraries_are_stripped_and_their_debug_files_kept_in_the_build(self):
        built = dict(item.split("=", 1) for item in os.environ.get("MK_BUILT", "").split(",") if item)
        for component in self.components:
            system, arch = component.get("os"), component.get("arch")
            with self.subTest(path=component.get("path")):
                path = self.member(component)
                sections = section_names(path, system, arch)
                self.assertFalse({s for s in sections if s.startswith((".debug", ".zdebug"))}, sections)
                if system == "Linux":
                    self.assertNotIn(".symtab", sections)
                link = debug_link(path, system, arch)
                self.assertIsNotNone(link, "no debug link")
                self.assertEqual("MK-%s.debug" % SUFFIXES[(system, arch)], link[0])
                debug_file = os.path.join(built["%s/%s" % (system, arch)], link[0])
                self.assertTrue(os.path.isfile(debug_file), debug_file)
                with open(debug_file, "rb") as f:
                    self.assertEqual(link[1], zlib.crc32(f.read()), "%s is not the debug file of this build" % debug_file)
                self.assertIn(".debug_info", section_names(debug_file, system, arch))

    def test_linux_libraries_load_on_glibc_2_17(self):
        self.assertIn(("Linux", "ARM64"), {(c.get("os"), c.get("arch")) for c in self.components})
        for component in self.components:
            if component.get("os") == "Linux":
                with self.subTest(path=component.get("path")):
                    self.assertEqual([], check_glibc_versions.problems(self.member(component)))

    def test_mk_run_and_the_changelog_tell_the_same_version(self):
        runner = os.environ.get("MK_RUN")
        self.assertTrue(runner and os.path.isfile(runner), runner)
        out = subprocess.run([runner, "--version"], check=True, capture_output=True, text=True).stdout
        self.assertEqual("mk-run %s\n" % VERSION, out)
        with open(os.path.join(REPO, "CHANGELOG.md"), encoding="utf-8") as f:
            headings = re.findall(r"^## (\S+)", f.read(), re.M)
        self.assertEqual(VERSION, headings[0] if headings else None, "CHANGELOG.md's newest entry")


if __name__ == "__main__":
    unittest.main()
