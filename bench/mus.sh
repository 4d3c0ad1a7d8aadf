#!/usr/bin/env bash
# Benchmarks zelkor as a MUS extractor against picomus on the shared CNF
# benchmarks (and zelkor alone on the GCNF ones), verifying every MUS with
# zelkor-check. The zelkor options come from ZELKOR_OPTS (default
# "-alg=delete -backend=minisat"); other options go to bench/mus.py
# (--timeout, --jobs, --filter, --no-verify, --zelkor, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/zelkor ] && [ -x build/zelkor-check ] || scripts/build.sh >/dev/null
exec python3 bench/mus.py "$@"
