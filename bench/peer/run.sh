#!/usr/bin/env bash
# Our router client against node-routeros, in one run, on one simulator with 100,000 users:
# the login (against two bare round trips) and receiving and parsing /ip/hotspot/user/print.
# node-routeros comes from npm into a temporary folder that is removed afterwards; it is no
# dependency of the product.
#   bench/peer/run.sh [build-dir]        default build/peer-bench
# Environment: USERS (100000), LISTING_RUNS (mk 10, node 5), LOGIN_RUNS (50), NODE_ROUTEROS (1.6.9)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/peer-bench}
users=${USERS:-100000}
login_runs=${LOGIN_RUNS:-50}
version=${NODE_ROUTEROS:-1.6.9}

cmake -S bench/peer -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d /tmp/mk-peer-XXXXXX)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
npm install --prefix "$work" --no-audit --no-fund --no-save --silent "node-routeros@$version" >/dev/null

# The classic-login generation: both clients log in with two round trips there.
python3 tools/routersim/routersim.py --port 0 --version 6.40 --no-default-trial --many-users "$users" \
  --stats "$work/stats.jsonl" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 600); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^routersim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$port" ] || { echo "the simulator did not start" >&2; exit 1; }

node bench/peer/peer_client.js "$work/node_modules" "$port" "${LISTING_RUNS:-5}" "$login_runs" >"$work/node.json"
"$build/peer_client" "$port" "${LISTING_RUNS:-10}" "$login_runs" >"$work/mk.json"

python3 - "$work/mk.json" "$work/node.json" "$work/stats.jsonl" "$users" "$version" <<'PY'
import json, os, platform, sys
mk, node = (json.load(open(p)) for p in sys.argv[1:3])
users, version = int(sys.argv[4]), sys.argv[5]
prints = [json.loads(l) for l in open(sys.argv[3]) if '"/ip/hotspot/user/print"' in l]
for side in (mk, node):
    if side["entries"] != users or side["last"] not in ("guest-%06d" % users, "=name=guest-%06d" % users):
        sys.exit("%s read %s entries, last %r" % (side["client"], side["entries"], side["last"]))
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
print("machine: %s, %d cores, %s %s; node %s, node-routeros %s" % (cpu, os.cpu_count(), platform.system(),
      platform.release(), os.popen("node --version").read().strip(), version))
print("listing of %d entries (%d bytes on the wire for mk; node-routeros's tagged one %d)" % (
      users, mk["wire_bytes"], max(p["bytes"] for p in prints)))
print("%-28s %14s %14s" % ("", "mk", "node-routeros"))
print("%-28s %14.1f %14.1f" % ("listing, median ms", mk["listing_ms"], node["listing_ms"]))
print("%-28s %14.1f %14.1f" % ("listing, fastest ms", mk["listing_ms_min"], node["listing_ms_min"]))
print("%-28s %14.0f %14.0f" % ("login, median us", mk["login_us"], node["login_us"]))
print("listing: mk %.1fx faster than node-routeros (target >= 3)" % (node["listing_ms"] / mk["listing_ms"]))
print("login: %.0f us = %.2fx two bare round trips of %.0f us (target <= 1.3)" % (
      mk["login_us"], mk["login_us"] / mk["bare_round_trips_us"], mk["bare_round_trips_us"]))
print("mk memory: Block of the listing %.1f MiB on the heap, peak RSS %.1f MiB; node-routeros RSS %.1f MiB" % (
      mk["block_heap_bytes"] / 1048576.0, mk["peak_rss_kib"] / 1024.0, node["rss_kib_after_listing"] / 1024.0))
PY
