#!/usr/bin/env bash
# Compares zelkor configurations as MUS extractors with each other and with
# picomus on the shared CNF benchmarks (zelkor alone on the GCNF ones),
# verifying every MUS with zelkor-check. By default the report: mishmash with
# and without -first-core, -alg=delete and each back end, with solved counts,
# PAR-2, time ratios and a cactus plot (gnuplot) in bench/out/;
# "--compare algorithms" and "--compare backends" run the older, smaller
# comparisons; "--portfolio N" (repeatable) sets -portfolio=N beside each of
# its members alone, by the wall clock. Options go to bench/mus.py (--compare, --variant, --timeout,
# --jobs, --filter, --out, --from-results, --no-verify, --zelkor, ...);
# ZELKOR_OPTS is added to every zelkor run. Instances are read as published
# (comments, .gz/.xz/.bz2); exit status 2 when the directories are missing or
# an instance cannot be read (before the runs, or by zelkor: exit 3).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/zelkor ] && [ -x build/zelkor-check ] || scripts/build.sh >/dev/null
exec python3 bench/mus.py "$@"
