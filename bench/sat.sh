#!/usr/bin/env bash
# Benchmarks zelkor-sat against cadical on every CNF of the shared benchmark
# directory and a few generated instances; options go to bench/sat.py
# (--timeout, --jobs, --filter, --dir, --zelkor).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/zelkor-sat ] || scripts/build.sh >/dev/null
exec python3 bench/sat.py "$@"
