#!/usr/bin/env bash
# Benchmarks zelkor-sat against cadical on every CNF of the shared benchmark
# directory and a few generated instances; options go to bench/sat.py
# (--timeout, --jobs, --filter, --dir, --zelkor). Exit status 2 when the
# directory is missing or an instance cannot be read (also by zelkor-sat).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/zelkor-sat ] || scripts/build.sh >/dev/null
exec python3 bench/sat.py "$@"
