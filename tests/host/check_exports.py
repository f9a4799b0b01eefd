#!/usr/bin/env python3
"""Checks what a built library exports and imports.

    check_exports.py pe OBJDUMP FILE.dll [--hooks]   the five exports (+ the test hooks),
                                                     imports only system DLLs
    check_exports.py elf NM FILE.so [--hooks]        the five exports (+ the test hooks),
                                                     and no other defined dynamic symbol
"""

import os
import subprocess
import sys

FIVE_PE = {"GetClassObject", "DestroyObject", "GetClassNames", "SetPlatformCapabilities", "?Get@@YAKXZ"}
FIVE_ELF = {"GetClassObject", "DestroyObject", "GetClassNames", "SetPlatformCapabilities", "_Z3Getv"}
HOOKS = {"MkSetTestHooks", "MkSetTestTimeouts"}
# What every Windows has; never a MinGW runtime (libgcc_s, libstdc++, libwinpthread).
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "ws2_32.dll", "ole32.dll", "msvcrt.dll", "advapi32.dll",
               "ntdll.dll", "shell32.dll", "oleaut32.dll"}


def pe_tables(objdump, path):
    text = subprocess.run([objdump, "-p", path], check=True, stdout=subprocess.PIPE).stdout.decode("latin-1")
    exports, imports, in_names = set(), [], False
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            if stripped.startswith("[") and "]" in stripped:
                exports.add(stripped.split("]", 1)[1].strip())
                continue
            in_names = False
        if stripped.startswith("DLL Name:"):
            imports.append(stripped.split(":", 1)[1].strip())
    return exports, imports


def elf_exports(nm, path):
    text = subprocess.run([nm, "-D", "--defined-only", path], check=True, stdout=subprocess.PIPE).stdout.decode()
    return {line.split()[-1] for line in text.splitlines() if line.strip()}


def main(argv):
    if len(argv) < 4 or argv[1] not in ("pe", "elf"):
        print(__doc__)
        return 2
    kind, tool, path = argv[1], argv[2], argv[3]
    hooks = "--hooks" in argv[4:]
    if not os.path.isfile(path):
        print("FAILED: %s is missing; build it first (README: the build command)" % path)
        return 1
    problems = []
    if kind == "pe":
        wanted = FIVE_PE | (HOOKS if hooks else set())
        exports, imports = pe_tables(tool, path)
        foreign = [name for name in imports if name.lower() not in SYSTEM_DLLS]
        if foreign:
            problems.append("imports DLLs that are not the system's: %s" % ", ".join(foreign))
        print("imports: %s" % ", ".join(imports))
    else:
        wanted = FIVE_ELF | (HOOKS if hooks else set())
        exports = elf_exports(tool, path)
    print("exports: %s" % ", ".join(sorted(exports)))
    if wanted - exports:
        problems.append("missing exports: %s" % ", ".join(sorted(wanted - exports)))
    if exports - wanted:
        problems.append("exports beyond the interface: %s" % ", ".join(sorted(exports - wanted)))
    for problem in problems:
        print("FAILED: %s: %s" % (path, problem))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
