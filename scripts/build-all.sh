#!/usr/bin/env bash
# Builds the five libraries (Windows x86 and x86_64, Linux i386, x86_64 and ARM64), the host programs,
# the package build/MK-<version>.zip, the Windows runner's build/mk-run-win-x86-<version>.zip and
# build/SHA256SUMS of both and their files (the version is the one CMakeLists.txt sets).
# MK_WERROR=ON in the environment makes every warning an error (scripts/test.sh, CI).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in windows-x86 windows-x64 linux-x86 linux-arm64 linux-x64; do
  cmake --preset "$preset" -DMK_WERROR="${MK_WERROR:-OFF}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
version=$(sed -n 's/^#define MK_VERSION "\(.*\)"$/\1/p' build/linux-x64/generated/mk_version.h)
libraries=(build/windows-x86/MK-windows-x86.dll build/windows-x64/MK-windows-x64.dll
           build/linux-x86/MK-linux-x86.so build/linux-x64/MK-linux-x64.so build/linux-arm64/MK-linux-arm64.so)
python3 tools/package/make_package.py "$version" build "${libraries[@]}" build/linux-x64/mk-run-win-x86.exe
echo "built: ${libraries[*]} build/MK-$version.zip build/mk-run-win-x86-$version.zip build/SHA256SUMS"
