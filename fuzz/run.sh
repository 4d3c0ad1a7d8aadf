#!/bin/sh
# Runs one harness for a bounded time on the hand-written seeds plus what
# earlier runs found, in libFuzzer's fork mode so that one crash does not
# end the run. New inputs go to build-fuzz/work/<harness>, crashes to
# build-fuzz/artifacts/<harness>/; copy a crash worth keeping to
# fuzz/findings/ by hand.
#
#   fuzz/run.sh fuzz_reader 1500 [workers]
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
h=$1
secs=${2:-600}
jobs=${3:-3}
out="$src/build-fuzz"
mkdir -p "$out/work/$h" "$out/artifacts/$h"
exec "$out/$h" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$secs" -close_fd_mask=1 -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/$h/" "$out/work/$h" "$src/fuzz/corpus/$h"
