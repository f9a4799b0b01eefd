#!/usr/bin/env bash
# The demo: builds the Linux library and mk-run when missing, starts the router simulator with a
# few users and cookies, runs a short session through mk-run and checks every result.
#   bash scripts/demo.sh          exit 0 when every result is as expected
# It needs only what it runs (the packages below; as root it installs those that are missing), not
# the test toolchain: its build tree, build/demo-linux-x64, has no tests and no Windows hosts. A
# tree already configured (MK_DEMO_BUILD=build/linux-x64, after scripts/test.sh) is built as it is.
# Everything it writes goes to build/demo/: the library's trace, its standard error, the results.
# MK_DEMO_BUILD and MK_DEMO_OUT move them elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."

# The compiler and CMake, OpenSSL's static archives linked into the library, Python for the simulator.
packages=(cmake make g++ libssl-dev python3)
out=${MK_DEMO_OUT:-build/demo}
build=${MK_DEMO_BUILD:-build/demo-linux-x64}
runner=$build/mk-run
library=$build/MK-linux-x64.so
admin=admin
admin_password=demo-pw

sim_pid=
stop_simulator() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    echo "router simulator stopped"
  fi
  sim_pid=
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

mkdir -p "$out"

echo "== MK demo: a session against the router simulator, through mk-run"
if ! bash scripts/install-deps.sh "${packages[@]}"; then
  echo "demo FAILED: what it builds with is missing (as root: bash scripts/install-deps.sh ${packages[*]})" >&2
  exit 1
fi

echo "-- building $library and $runner (log: $out/build.log)"
configure=(true)
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure=(cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DMK_WINDOWS_HOSTS=OFF)
fi
if ! { "${configure[@]}" && cmake --build "$build" -j "$(nproc)" --target MK mk-run; } >"$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log" >&2
  echo "demo FAILED: the build did not succeed (whole log: $out/build.log)" >&2
  exit 1
fi

echo "-- starting the router simulator (admin \"$admin\", password \"$admin_password\";" \
     "users alice and bob; cookies of alice and of guest1; guest1 still online on a device)"
python3 -u tools/routersim/routersim.py --port 0 --admin "$admin" --admin-password "$admin_password" \
  --user alice:alice-pw --user bob:bob-pw --cookie alice --cookie guest1 --session guest1 >"$out/routersim.log" 2>&1 &
sim_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^routersim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out/routersim.log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$out/routersim.log" >&2
  echo "demo FAILED: the router simulator did not start" >&2
  exit 1
fi
echo "   listening on 127.0.0.1:$port"

# The session: each call, what it shows, and the result it must give.
calls=(
  "Init 127.0.0.1 $port $admin $admin_password|log in as the router's administrator|true"
  "IsUser alice|a user the router already has|true"
  "AddUser guest1 s3cret|add a guest|true"
  "IsUser guest1|the guest is there|true"
  "RemoveUser guest1|remove guest, cookie and session|true"
  "IsUser guest1|the guest is gone|false"
  "Init 127.0.0.1 $port $admin wrong-pw|log in with a wrong password|false"
)
words=()
for entry in "${calls[@]}"; do
  read -r -a call_words <<<"${entry%%|*}"
  words+=("${call_words[@]}")
done

echo "-- running:"
echo "   $runner $library ${words[*]}"
rm -f "$out/results.txt"
status=0
timeout 120 "$runner" --results "$out/results.txt" "$library" "${words[@]}" \
  >"$out/trace.txt" 2>"$out/stderr.txt" || status=$?

got=()
[ -f "$out/results.txt" ] && mapfile -t got <"$out/results.txt"

echo
printf '  %-42s %-38s %-9s %-9s\n' "call" "what it shows" "expected" "got"
wrong=0
i=0
for entry in "${calls[@]}"; do
  call=${entry%%|*}
  rest=${entry#*|}
  shows=${rest%%|*}
  expected=${rest##*|}
  line=${got[$i]:-}
  result=${line##* -> }
  [ -n "$line" ] || result="(none)"
  verdict=ok
  if [ "$result" != "$expected" ]; then
    verdict="NOT AS EXPECTED"
    wrong=$((wrong + 1))
  fi
  printf '  %-42s %-38s %-9s %-9s %s\n' "$call" "$shows" "$expected" "$result" "$verdict"
  i=$((i + 1))
done
echo

if [ -s "$out/stderr.txt" ]; then
  echo "the library's standard error (the failed Init's notice):"
  sed 's/^/   /' "$out/stderr.txt"
fi
echo "the library's trace ($(wc -l <"$out/trace.txt") lines): $out/trace.txt"
echo "the results as mk-run wrote them: $out/results.txt"
stop_simulator
echo

# Two calls answer false by design, so mk-run ends with 4 ("a call answered false").
if [ "$status" -ne 4 ]; then
  echo "demo FAILED: mk-run ended with exit status $status, not 4 (see $out/stderr.txt)"
  exit 1
fi
if [ "$wrong" -ne 0 ]; then
  echo "demo FAILED: $wrong of ${#calls[@]} results not as expected"
  exit 1
fi
echo "demo passed: all ${#calls[@]} results as expected"
