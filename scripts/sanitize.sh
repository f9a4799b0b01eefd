#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer and runs the Linux unit
# and end-to-end tests there (the Wine ones and the checks of the Windows DLLs are left out).
#   scripts/sanitize.sh [build-dir]        default build/asan
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
jobs=$(nproc)
# The host language's tests start the checkout's virtual display (Wine): end it with the run,
# unless it ran before.
if ! sh scripts/wine-display.sh status >/dev/null; then
  trap 'sh scripts/wine-display.sh stop || true' EXIT
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMK_SANITIZE=ON -DMK_WERROR="${MK_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
results=$(cd "$build" && pwd)/Testing  # each ctest run's JUnit file (scripts/test.sh lists the skipped tests)

# Leaks fail the run too; the first report of either sanitizer stops the process.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=print_suppressions=0
# Left out: Wine, the Windows DLLs' checks, the package, and the simulator's own Python tests
# (nothing built here runs in them); the i386, ARM64 and old-root runs and the glibc floor (they
# test the release linking, which a sanitizer build does not do); OneScript (Mono cannot load a
# library built with the sanitizers' runtime).
skip='[Ww]ine|[Ww]indows|^package|^simulator\.|bullseye|linux-x86|arm64|^glibc-floor|^onescript\.'
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 -LE 'host-wine' \
  -E "$skip|^host-language$" --output-junit "$results/results.xml" || status=1
# The host language's own tests end their scripts with objects still alive, on purpose: they
# test the host program's commands, not the library, so leaks are not looked for there.
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 ctest --test-dir "$build" --output-on-failure --timeout 900 \
  -R '^host-language$' --output-junit "$results/results-host-language.xml" || status=1
exit $status
