#!/usr/bin/env bash
# Compares zelkor configurations as MUS extractors with each other and with
# picomus on the shared CNF benchmarks (zelkor alone on the GCNF ones),
# verifying every MUS with zelkor-check. By default the default algorithm
# against -alg=delete on the minisat back end; "--compare backends" runs the
# default options on each back end instead. Options go to bench/mus.py
# (--backend, --variant, --timeout, --jobs, --filter, --no-verify, --zelkor,
# ...); ZELKOR_OPTS is added to every zelkor run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/zelkor ] && [ -x build/zelkor-check ] || scripts/build.sh >/dev/null
exec python3 bench/mus.py "$@"
