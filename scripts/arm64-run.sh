#!/bin/sh
# Runs a Linux ARM64 program here under qemu-user:  scripts/arm64-run.sh PROGRAM ARGS...
# The cross runtime's loader and its own libc: the system's libc6:arm64 (which libssl-dev:arm64
# brings) is another build, and a loader of one build with a libc of another hangs in pthread_create.
exec qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib "$@"
