#!/usr/bin/env bash
# Runs the Linux host tests (every CTest test that drives the .so through the native host
# program) with that host program under valgrind memcheck, and the short soak, in-process, too.
# Fails on any invalid access, use of uninitialised memory, or leak (definite, indirect or
# possible); each run's valgrind log is kept in <build>/valgrind/.
#   scripts/valgrind.sh [build-dir]        default build/linux-x64 (a build without sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/linux-x64}")
logs=$build/valgrind
command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
if grep -q '^MK_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build is a sanitizer build; valgrind needs a plain one" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target mkhost MK MK_testhooks soak >/dev/null
rm -rf "$logs" && mkdir -p "$logs"

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
          --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
          --track-origins=yes --num-callers=30 --child-silent-after-fork=yes
          --suppressions=$(pwd)/scripts/valgrind.supp)

# The host program as the tests call it, under valgrind, with its log beside the others.
wrapper=$logs/mkhost-memcheck
cat >"$wrapper" <<EOF
#!/bin/sh
exec ${memcheck[*]} --log-file=$logs/host.%p.log $build/tools/host/mkhost-linux-x64 "\$@"
EOF
chmod +x "$wrapper"

export MK_VALGRIND_LOGS=$logs MK_VALGRIND_WRAPPER=$wrapper
ctest --test-dir "$build" --show-only=json-v1 >"$logs/tests.json"
python3 - "$logs/tests.json" <<'EOF'
"""Each native host test again, its --mkhost replaced by the wrapper, its time-out ten times longer."""
import concurrent.futures, json, os, subprocess, sys

logs, wrapper = os.environ["MK_VALGRIND_LOGS"], os.environ["MK_VALGRIND_WRAPPER"]
runs = []
for test in json.load(open(sys.argv[1]))["tests"]:
    command = list(test.get("command") or [])
    host = command[command.index("--host") + 1] if "--host" in command[:-1] else None
    if "--mkhost" not in command[:-1] or host != "native":
        continue
    command[command.index("--mkhost") + 1] = wrapper
    if "--timeout" in command:
        at = command.index("--timeout") + 1
        command[at] = str(float(command[at]) * 10)
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    for item in properties.get("ENVIRONMENT", []):
        key, _, value = item.partition("=")
        env[key] = value
    runs.append((test["name"], command, env, properties.get("WORKING_DIRECTORY")))

def run(entry):
    name, command, env, cwd = entry
    done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    with open(os.path.join(logs, name + ".out"), "wb") as f:
        f.write(done.stdout)
    return name, done.returncode

failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
    for name, code in pool.map(run, runs):
        print("%-40s %s" % (name, {0: "ok", 77: "skipped"}.get(code, "FAILED (%s)" % code)), flush=True)
        if code not in (0, 77):
            failed.append(name)
if not runs:
    print("no native host tests found", file=sys.stderr)
    sys.exit(1)
if failed:
    print("failed under valgrind: %s (outputs in %s)" % (" ".join(failed), logs), file=sys.stderr)
    sys.exit(1)
EOF
status=0

echo "soak 200 rounds, in-process"
"${memcheck[@]}" --log-file="$logs/soak.log" "$build/tests/soak/soak" 200 >/dev/null || status=1

# Every log must end with no errors (the exit code says so too; the logs name the faults).
for log in "$logs"/*.log; do
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    echo "valgrind found errors: $log" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "valgrind: no errors, no leaks ($(ls "$logs"/*.log | wc -l) runs)"
exit $status
