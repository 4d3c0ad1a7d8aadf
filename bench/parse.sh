#!/usr/bin/env bash
# Times reading alone: `zelkor-parse FILE` (zelkor's reader into the MUS
# engine's model, then exit) against `cadical -c 0 FILE` (parse, then stop at
# the first conflict limit) on a generated ~100 MB random CNF and on the largest
# instances of the shared benchmark set. cadical cannot read GCNF, so it gets
# the same clauses with the {g} prefixes removed. Every file made here stays
# in build/bench (not committed). Times are wall-clock seconds, best of 3.
# Instances are taken as published: comments allowed, plain or compressed
# with gzip, xz or bzip2 (decompressed here, once).
#
# Usage: bench/parse.sh [build-dir [instance-dir]]
#   (default: build and ../shared/bench, which holds cnf/ and gcnf/)
# Exit status 2 when the instance directories are missing, an instance cannot
# be read or zelkor-parse reports a parse error (exit 3).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
zelkor="$build/zelkor-parse"
out="$build/bench"
shared=${2:-$(cd .. && pwd)/shared/bench}
die() { echo "bench/parse.sh: $*" >&2; exit 2; }
for d in "$shared/cnf" "$shared/gcnf"; do
  [ -d "$d" ] || die "instance directory $d does not exist"
done
[ -x "$zelkor" ] || { echo "no $zelkor; build first (scripts/build.sh)" >&2; exit 1; }
command -v cadical >/dev/null || { echo "cadical not found" >&2; exit 1; }
mkdir -p "$out"

if [ ! -x "$out/gen_cnf" ] || [ bench/gen_cnf.cc -nt "$out/gen_cnf" ]; then
  g++ -O2 -std=c++17 -o "$out/gen_cnf" bench/gen_cnf.cc
fi
[ -f "$out/random-100mb.cnf" ] || "$out/gen_cnf" "$out/random-100mb.cnf" 100000000 7

# Plain copies of the largest shared instances (and, for GCNF, the clauses
# alone for cadical). The largest by file size, compressed or not.
largest() {  # directory, kind (cnf or gcnf), count
  local n
  n=$(cd "$1" && ls -S -- *."$2" *."$2".gz *."$2".xz *."$2".lzma *."$2".bz2 2>/dev/null | head -n "$3") || true
  [ -n "$n" ] || die "no .$2 instance in $1"
  echo "$n"
}
# The decompressed text of an instance, into a file; a copy that cannot be
# made (unreadable, corrupt, cut short) ends the run.
plain_copy() {  # instance, destination
  [ -f "$2" ] && return 0
  python3 - "$1" "$2.tmp" <<'PY' || { rm -f "$2.tmp"; die "cannot read $1"; }
import shutil, sys
sys.path.insert(0, "bench")
from instances import open_instance, unreadable
why = unreadable(sys.argv[1])
if why:
    sys.exit(f"{sys.argv[1]}: {why}")
with open_instance(sys.argv[1]) as src, open(sys.argv[2], "wb") as dst:
    shutil.copyfileobj(src, dst)
PY
  mv "$2.tmp" "$2"
}
strip_compression() { local f=$1; for c in .gz .xz .lzma .bz2; do f=${f%"$c"}; done; echo "$f"; }
files=("$out/random-100mb.cnf")
peers=("$out/random-100mb.cnf")
cnf_list=$(largest "$shared/cnf" cnf 3) || exit 2
gcnf_list=$(largest "$shared/gcnf" gcnf 3) || exit 2
for f in $cnf_list; do
  plain="$out/$(strip_compression "$f")"
  plain_copy "$shared/cnf/$f" "$plain"
  files+=("$plain"); peers+=("$plain")
done
for f in $gcnf_list; do
  plain="$out/$(strip_compression "$f")"
  plain_copy "$shared/gcnf/$f" "$plain"
  stripped="$plain.stripped.cnf"
  [ -f "$stripped" ] || sed -e 's/^p gcnf \([0-9]*\) \([0-9]*\) [0-9]*/p cnf \1 \2/' -e 's/{[0-9]*}//g' "$plain" > "$stripped"
  files+=("$plain"); peers+=("$stripped")
done

best_of_3() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
best = None
for _ in range(3):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = time.perf_counter() - t
    best = d if best is None else min(best, d)
print("%.3f" % best)
PY
}

# cadical's own figure for its parse phase (process time, from -v) is shown
# too, since -c 0 still does some work after parsing.
printf "%-28s %7s %9s %10s %9s %7s %7s\n" file MB "zelkor s" "cadical s" "(parse)" ratio "r/parse"
for i in "${!files[@]}"; do
  f=${files[$i]}; p=${peers[$i]}
  # A reader failure must not pass for a fast run.
  rc=0
  "$zelkor" "$f" > /dev/null || rc=$?
  case $rc in
    0) ;;
    3) die "zelkor-parse: parse error (exit 3) on $f" ;;
    *) die "zelkor-parse failed on $f (exit $rc)" ;;
  esac
  z=$(best_of_3 "$zelkor" "$f")
  c=$(best_of_3 cadical -q -c 0 "$p")
  cp=$(cadical -v -c 0 "$p" 2>&1 | sed -n 's/^c parsed .* in \([0-9.]*\) seconds.*/\1/p' | head -n 1 || true)
  mb=$(python3 -c "import os,sys; print('%.1f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$f")
  ratio=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$z" "$c")
  rp=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / max(float(sys.argv[2]), 1e-3)))" "$z" "${cp:-0}")
  printf "%-28s %7s %9s %10s %9s %7s %7s\n" "$(basename "$f")" "$mb" "$z" "$c" "${cp:-?}" "$ratio" "$rp"
done
