#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test (Linux and Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build-all.sh
status=0
(cd build/linux-x64 && ctest --output-on-failure -j "$(nproc)" --timeout 600) || status=$?
# The Wine sessions and the virtual display of this checkout outlive the tests: end them.
sh scripts/wine-display.sh stop || true
exit $status
