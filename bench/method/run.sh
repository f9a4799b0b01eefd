#!/usr/bin/env bash
# IsUser through the component with its trace to /dev/null, a file and a pipe, natively and as
# the x86 DLL under Wine, beside node-routeros on the same listing. Builds nothing: run
# scripts/build-all.sh first. node-routeros comes from npm into a temporary folder that is
# removed afterwards; it is no dependency of the product.
#   bench/method/run.sh [bench_method.py options]      e.g. --only native, --json figures.json
# Environment: NODE_ROUTEROS (1.6.9)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d /tmp/mk-method-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-audit --no-fund --no-save --silent "node-routeros@${NODE_ROUTEROS:-1.6.9}" >/dev/null
python3 bench/method/bench_method.py --node-modules "$work/node_modules" "$@"
