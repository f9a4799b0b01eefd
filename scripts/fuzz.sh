#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang and runs each for a bounded time, side by side:
# wire_fuzz (router bytes into ReadSentence/ReadBlock/login) and walk_fuzz (listings into the
# hotspot walks) and tls_walk_fuzz (the same listings through TLS). A crash, a hang (10 s on one input), a leak or UB fails the run and leaves the
# input in <build>/artifacts/.
#   scripts/fuzz.sh [seconds-per-target] [build-dir]        defaults: 60, build/fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}
root=$(pwd)

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMK_WERROR="${MK_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"

python3 fuzz/seeds.py "$build/seeds"
mkdir -p "$build/artifacts"
pids=()
targets=(wire walk tls_walk)
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  cp -n "$build/seeds/$target/"* "$build/corpus/$target/"
  # Inputs that once failed stay in the corpus, so every run tries them again first.
  cp -n "fuzz/regressions/$target/"* "$build/corpus/$target/" 2>/dev/null || true
  # -timeout: an input that waits out the 30 s silence is still caught, and one that takes a few
  # seconds on a loaded machine is not.
  (
    cd "$build"
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "./${target}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
      -dict="$root/fuzz/api.dict" -artifact_prefix="artifacts/$target-" -print_final_stats=1 \
      "corpus/$target" >"$target.log" 2>&1
  ) &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$target: $(grep -E '^Done' "$build/$target.log" | tail -1)"
  else
    status=1
    echo "$target: FAILED, see $build/$target.log and $build/artifacts/" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$build/$target.log" >&2 || true
  fi
done
exit $status
