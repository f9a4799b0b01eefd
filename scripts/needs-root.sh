#!/bin/sh
# Runs a test that needs root; run by anyone else, prints why it is skipped and exits 77 (the
# tests' SKIP_RETURN_CODE).
#   scripts/needs-root.sh REASON PROGRAM [ARGS...]
reason=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: $reason needs root"
  exit 77
fi
exec "$@"
