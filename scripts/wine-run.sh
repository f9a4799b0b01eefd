#!/bin/sh
# Runs a Windows program of the given bitness under Wine in the project's prefix:
#   scripts/wine-run.sh x86 build/linux-x64/tools/host/mkhost-win-x86.exe LIB SCRIPT --out FILE
set -eu
bits=${1:-}
[ $# -ge 2 ] || { echo "usage: $0 x86|x64 PROGRAM [ARGS...]" >&2; exit 2; }
shift
env=$("$(dirname "$0")/wine-env.sh" "$bits")
eval "$env"
exec "$MK_WINE" "$@"
