#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test (Linux and Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export MK_WERROR=ON  # a warning on any toolchain fails the run
bash scripts/build-all.sh
# The Debian 11 roots the old-glibc tests run the Linux hosts in (made once, then kept).
bash scripts/old-root.sh amd64 >/dev/null
bash scripts/old-root.sh i386 >/dev/null
status=0
(cd build/linux-x64 && ctest --output-on-failure -j "$(nproc)" --timeout 600) || status=$?
# The same Linux tests under AddressSanitizer and UndefinedBehaviorSanitizer, the native host under
# valgrind memcheck, and each fuzzer for a minute.
bash scripts/sanitize.sh build/asan || status=1
bash scripts/valgrind.sh build/linux-x64 || status=1
bash scripts/fuzz.sh 60 build/fuzz || status=1
# The Wine sessions and the virtual display of this checkout outlive the tests: end them.
sh scripts/wine-display.sh stop || true
exit $status
