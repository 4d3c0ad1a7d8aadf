#!/usr/bin/env bash
# Runs zelkor's MUS enumerations (guided, unguided, partial) on the shared
# CNF and GCNF benchmarks, cross-checks the MUS sets of the modes and
# verifies sample MUSes with zelkor-check. Options go to bench/enumeration.py
# (--timeout, --jobs, --modes, --filter, --verify, --zelkor, ...). With
# --scaling it times every mode and back end on generated formulas with
# thousands of MUSes instead (chain family, seeded random 3-CNF).
set -euo pipefail
cd "$(dirname "$0")/.."
# An explicit --zelkor names a build of the caller's own; build/ only matters
# otherwise.
case " $* " in
  *" --zelkor"*) ;;
  *) [ -x build/zelkor ] && [ -x build/zelkor-check ] || scripts/build.sh >/dev/null ;;
esac
exec python3 bench/enumeration.py "$@"
