#!/bin/sh
# A short, reproducible fuzzing pass for CI: each harness runs a fixed
# number of inputs from a fixed seed, starting from the hand-written seeds.
# libFuzzer writes what it finds into its first corpus directory, so that is
# a scratch directory under build-fuzz/, never fuzz/corpus/. Exits non-zero
# on the first crash, leak or failed check.
#
#   fuzz/build.sh && fuzz/smoke.sh [runs]
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
out="$src/build-fuzz"
runs=${1:-20000}
algs=${ZELKOR_FUZZ_ALGS:-delete,mishmash}

for h in fuzz_reader fuzz_mus; do
  scratch="$out/smoke/$h"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "smoke: $h, $runs runs"
  ZELKOR_FUZZ_ALGS="$algs" "$out/$h" -seed=1 -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch" "$src/fuzz/corpus/$h"
done
