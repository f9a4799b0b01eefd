#!/bin/sh
# Runs a Linux ARM64 program here under qemu-user:  scripts/arm64-run.sh PROGRAM ARGS...
# The cross runtime's loader and its own libc: the system's libc6:arm64 (which libssl-dev:arm64
# brings) is another build, and a loader of one build with a libc of another hangs in pthread_create.
# MKHOST_CHILD_RUNNER: how a host program starts a child program of its own (child-sockets).
exec qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib \
  -E MKHOST_CHILD_RUNNER="$(cd "$(dirname "$0")" && pwd)/arm64-run.sh" "$@"
