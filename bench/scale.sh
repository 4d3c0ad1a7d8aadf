#!/usr/bin/env bash
# Growth of zelkor's CPU time and peak memory with the size of generated
# inputs, beside cadical solving the same files and picomus extracting a MUS
# of them: implication chains (CNF and GCNF), a small core hidden among many
# satisfiable groups (GCNF and CNF), one long clause with its negated units,
# and random 3-CNF of 1 MB to 100 MB with a planted contradiction. Every
# answer is checked (zelkor-check; witnesses on the chains); a wrong answer
# stops the run with exit status 1. Prints a table per family and the growth
# exponents (slope of log time and of log memory over log size). Files go to
# build/bench/scale. Options go to bench/scale.py (--quick, --families,
# --jobs, --cpu-lim, --build, --from-results, ...); SCALE_CPU_LIM (default
# 300) is the CPU limit of each run, ZELKOR_OPTS adds options to every zelkor
# run. The whole benchmark takes about 15 minutes, --quick a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
case " $* " in
  *" --build"* | *" --from-results"*) ;;
  *) [ -x build/zelkor ] && [ -x build/zelkor-check ] || scripts/build.sh >/dev/null ;;
esac
exec python3 bench/scale.py "$@"
