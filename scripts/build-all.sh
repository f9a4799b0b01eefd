#!/usr/bin/env bash
# Builds the four libraries (Windows x86 and x86_64, Linux i386 and x86_64) and the host programs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in windows-x86 windows-x64 linux-x86 linux-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
python3 tools/package/make_package.py build/MK-addin.zip \
  build/windows-x86/MK-windows-x86.dll build/windows-x64/MK-windows-x64.dll build/linux-x64/MK-linux-x64.so
echo "built: build/windows-x86/MK-windows-x86.dll build/windows-x64/MK-windows-x64.dll build/linux-x64/MK-linux-x64.so build/MK-addin.zip"
