#!/usr/bin/env bash
# Growth of the running time with the size of inputs of one shape, where a
# cost paid once per group that is proportional to the whole input turns
# the run quadratic. Families (generated here, into build/bench/scale):
#   long-clause  p cnf N N+1: the clause 1 2 ... N, then the unit -i for
#                every i; the MUS is every clause.
# Each size runs on every back end with -alg=mishmash and -alg=delete; the
# table gives the CPU seconds (user + system) of each run, its SAT calls
# (the "solver invocations" of the statistics), and per back end and
# algorithm the growth exponent: the slope of log time over log N between
# consecutive sizes whose runs took at least 0.05 s, and over the whole
# range (a linear algorithm gives about 1).
#
# Usage: bench/scale.sh [build-dir [sizes]]
#   (default: build and "1000 3000 10000 30000 100000")
# ZELKOR_OPTS adds options to every run; SCALE_CPU_LIM (default 300) is the
# CPU limit of each run, and a run that reaches it is shown as ">LIMIT".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sizes=${2:-"1000 3000 10000 30000 100000"}
zelkor="$build/zelkor"
out="$build/bench/scale"
lim=${SCALE_CPU_LIM:-300}
[ -x "$zelkor" ] || { echo "no $zelkor; build first (scripts/build.sh)" >&2; exit 1; }
mkdir -p "$out"

long_clause() {  # N, file
  [ -f "$2" ] && return 0
  awk -v n="$1" 'BEGIN {
    printf "p cnf %d %d\n", n, n + 1
    for (i = 1; i <= n; i++) printf "%d ", i
    printf "0\n"
    for (i = 1; i <= n; i++) printf "-%d 0\n", i
  }' >"$2.tmp"
  mv "$2.tmp" "$2"
}

results="$out/results.txt"
: >"$results"
printf "%-12s %-13s %-9s %8s %10s %10s\n" family backend alg N seconds "SAT calls"
for n in $sizes; do
  f="$out/long-clause-$n.cnf"
  long_clause "$n" "$f"
  for b in minisat minisat-simp glucose glucose-simp; do
    for a in mishmash delete; do
      log="$out/run.log"
      # shellcheck disable=SC2086
      /usr/bin/env time -o "$out/time" -f "%U %S" "$zelkor" -cpu-lim="$lim" -backend="$b" -alg="$a" \
        ${ZELKOR_OPTS:-} "$f" >"$log" 2>/dev/null || true
      t=$(tail -n 1 "$out/time" | awk '{ printf "%.3f", $1 + $2 }')
      calls=$(awk '/^total$/ { getline; split($0, p, ":"); split(p[2], q, ","); print q[1] + 0; exit }' "$log")
      if ! grep -q '^MINIMAL$' "$log"; then
        t=">$lim"
      elif ! grep -q "^MUS size $((n + 1))/$((n + 1))\$" "$log"; then
        echo "bench/scale.sh: wrong MUS for long-clause N=$n $b $a" >&2
        exit 1
      fi
      printf "%-12s %-13s %-9s %8d %10s %10s\n" long-clause "$b" "$a" "$n" "$t" "${calls:-?}"
      echo "long-clause $b $a $n $t" >>"$results"
    done
  done
done

echo
echo "growth exponents (slope of log time over log N; '-' where a run took under 0.05 s or hit the limit)"
python3 - "$results" <<'PY'
import math, sys
from collections import defaultdict
runs = defaultdict(list)
for line in open(sys.argv[1]):
    fam, b, a, n, t = line.split()
    runs[(fam, b, a)].append((int(n), None if t.startswith(">") else float(t)))
print("%-12s %-13s %-9s %s" % ("family", "backend", "alg", "steps ... whole range"))
for (fam, b, a), pts in runs.items():
    pts.sort()
    def slope(p, q):
        if p[1] is None or q[1] is None or p[1] < 0.05 or q[1] < 0.05:
            return None
        return math.log(q[1] / p[1]) / math.log(q[0] / p[0])
    steps = [slope(p, q) for p, q in zip(pts, pts[1:])]
    ok = [p for p in pts if p[1] is not None and p[1] >= 0.05]
    whole = slope(ok[0], ok[-1]) if len(ok) >= 2 else None
    fmt = lambda s: "-" if s is None else "%.2f" % s
    print("%-12s %-13s %-9s %s ... %s" % (fam, b, a, " ".join(fmt(s) for s in steps), fmt(whole)))
PY
